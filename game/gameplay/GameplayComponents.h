#pragma once

/// Registers the gameplay component classes (the run's recorder and the replay entities it puts on
/// the scene among them) so scene and template files can name them.
void RegisterGameplayComponents();
