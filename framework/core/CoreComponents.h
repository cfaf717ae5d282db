#pragma once

/// Registers the core behaviours (FPS, MonoAutoQuote) so scene and template data files can name
/// them before any code has added one. Safe to call more than once.
void RegisterCoreComponents();
