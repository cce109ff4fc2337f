/*
 * Applies the profile's stored language at start, and stores a new choice only after switching to
 * it succeeds.
 */
#include "app/language_choice.h"

namespace lumivo {

void applyStoredLanguage(Languages& languages, const ProfileStore& profile) {
    int id = profile.Get(setting::kLanguage);
    if (id != kLanguageEnglish) languages.SwitchLanguage(id);
}

bool chooseLanguage(Languages& languages, ProfileStore& profile, int id) {
    if (!languages.SwitchLanguage(id)) return false;
    profile.Put(setting::kLanguage, id);
    return true;
}

} // namespace lumivo
