#pragma once
// What every command group of lumivo-cli shares. A group lives in its own cmd_*.cpp and
// registers itself with a static Registrar, so groups are added without touching main.cpp.
#include "base/hex.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace lumivo {
class Folders;     // app/folders.h
class CScreenData; // screens/screen_data.h
}

namespace lumivo::cli {

struct Context {
    // Values of --data and --app, empty when not given; the folder rules supply the defaults.
    // Handlers run after the whole command line is parsed, so these are set by then.
    std::string dataArg;
    std::string appArg;
};

// Thrown by a command's handler to end the run: "error: <message>" on stderr, exit code 1.
// It never leaves lumivo-cli.
struct Failure {
    std::string message;
    int exitCode = 1;
};

// The data and application folders of this run: --data/--app when given, else the defaults of
// the app folder rules. The data folder is created when missing.
std::filesystem::path dataDir(const Context& ctx);
std::filesystem::path appDir(const Context& ctx);
// All the folders of this run and the fixed paths in them (app/folders.h), by the same rules.
Folders foldersOf(const Context& ctx);

// --screen names a screen by its ID (NUMBER) in every command. The table index of that screen:
// a usage mistake (exit 2) outside 1-254, an error (exit 1) when the table has no such screen.
int indexOfScreenId(const CScreenData& table, int id, const char* option = "--screen");

using Setup = void (*)(CLI::App& root, Context& ctx);

struct Registrar {
    Registrar(const char* name, Setup setup);
};

// Prints JSON on stdout, two-space indented, with a final newline.
void printJson(const nlohmann::json& j);

// Byte strings: a JSON string when valid UTF-8, {"hex": "..."} otherwise, and back.
bool isValidUtf8(std::string_view bytes);
nlohmann::json bytesToJson(std::string_view bytes);
std::string bytesFromJson(const nlohmann::json& j);

} // namespace lumivo::cli
