#pragma once

/// Registers the services component classes (SDKMgr) so scene files can name them.
void RegisterServicesComponents();
