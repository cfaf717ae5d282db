#pragma once

/// Registers the gameplay component classes so scene and template files can name them.
void RegisterGameplayComponents();
