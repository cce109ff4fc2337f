/*
 * Maps a screen ID to its row in the table, scanning in order so the first row with that NUMBER
 * wins. An ID outside 1 to 254 exits with code 2.
 */
#include "cli/cli.h"
#include "screens/screen_data.h"

namespace lumivo::cli {

int indexOfScreenId(const CScreenData& table, int id, const char* option) {
    if (id < 1 || id > 254)
        throw Failure{std::string(option) + " " + std::to_string(id) + ": a screen ID is 1 to 254",
                      2};
    for (int i = 0; i < table.Count(); ++i)
        if (table.Screen(i).NUMBER == id) return i;
    throw Failure{"no screen " + std::to_string(id) + " in the screen table (" + option + ")"};
}

} // namespace lumivo::cli
