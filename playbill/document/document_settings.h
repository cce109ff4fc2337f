#pragma once
// The keys of the settings file ("CUSTOM" section) that the document reads when it creates or
// copies elements. The rest of the settings file belongs to the shell.
#include "base/ini_store.h"

namespace lumivo::setting {
inline constexpr IntSetting kDefaultTextMode{"CUSTOM", "Default Text Mode", 1}; // 1 image mode
inline constexpr IntSetting kDefaultTextSize{"CUSTOM", "Default Text Size", -1};
inline constexpr IntSetting kDefaultEffect{"CUSTOM", "Default Effect", 0x8000};
// The clock format has two defaults: 0 where clocks are created, 1 on the options page.
inline constexpr IntSetting kDefaultClockFormat{"CUSTOM", "Default Clock Format", 0};
inline constexpr IntSetting kDefaultClockFormatOnOptions{"CUSTOM", "Default Clock Format", 1};
inline constexpr IntSetting kProgramCloneType{"CUSTOM", "Program Clone Type", 0};
} // namespace lumivo::setting
