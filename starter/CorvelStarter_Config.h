#pragma once
// The configuration module: AppConfig lives from start-up, before any window, to shut-down
// at every orderly end, when it is written back to Corvel.ini.
#include "AppConfig.h"

namespace CorvelStarter {

extern TAppConfig AppConfig;

void ConfigModuleStartUp();
void ConfigModuleShutDown();
void LoadAppConfig();
void SaveAppConfig();

} // namespace CorvelStarter
