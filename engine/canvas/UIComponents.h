#pragma once
// Registration of the UI layer's component classes, so data files can name them.
namespace platform {

/// Registers Canvas, CanvasScaler, CanvasGroup, Image, Text, Button, Toggle, GridLayoutGroup (also
/// as "GridLayout") and EventSystem under their names. Call at start-up, before loading scenes or
/// templates; later calls change nothing.
void RegisterUIComponents();

}  // namespace platform
