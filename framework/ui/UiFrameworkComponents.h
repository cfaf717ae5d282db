#pragma once

/// Registers the screen framework's behaviours (UIManager, EventTriggerListener, ScrollAutoScle,
/// AutoResize) so scene and template data files can name them. Safe to call more than once.
void RegisterUiFrameworkComponents();
