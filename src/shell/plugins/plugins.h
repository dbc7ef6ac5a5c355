#pragma once
// The shell's plugins, in the order the run step registers them.

#include "shell/plugins/deep_link_plugin.h"
#include "shell/plugins/dialog_plugin.h"
#include "shell/plugins/opener_plugin.h"
#include "shell/plugins/os_plugin.h"
#include "shell/plugins/process_plugin.h"
#include "shell/plugins/store_plugin.h"
#include "shell/plugins/updater_plugin.h"
