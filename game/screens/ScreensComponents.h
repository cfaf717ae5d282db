#pragma once

/// Registers the game screens' behaviours (UI_Game, UI_Menu, UI_Win, UI_Fail, UI_Shop, UI_Replay
/// and its ReplaySlider) so scene and template data files can name them. Safe to call more than once.
void RegisterScreensComponents();
