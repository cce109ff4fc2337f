#pragma once
// The process language as the user's profile remembers it.
#include "app/settings.h"
#include "base/language.h"

namespace lumivo {

// At start: applies the stored "Settings"/"Language" when it differs from 1033.
void applyStoredLanguage(Languages& languages, const ProfileStore& profile);
// From the language dialog: switches, and stores the chosen identifier when that succeeded.
bool chooseLanguage(Languages& languages, ProfileStore& profile, int id);

} // namespace lumivo
