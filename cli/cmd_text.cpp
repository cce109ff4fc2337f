// lumivo-cli text: text-mode content in ".fxt" files, read into cells or written from an item.
#include "cli/cli.h"
#include "playbill/playbill_file.h"
#include "render/text/text_cells.h"

#include <filesystem>
#include <memory>

namespace lumivo::cli {

namespace {

// Filled by the CLI11 options in setup. element stays -1 until --element is given, and runExport
// rejects any negative index.
struct TextArgs {
    std::string file, playbill, out;
    int element = -1;
};

// Each index from 0 to count()-1 becomes one object of code, attribute and color. A count of 0
// gives an empty "cells" array beside cell_size and count.
nlohmann::json cellsJson(const textmode::TextCells& cells) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < cells.count(); ++i)
        list.push_back({{"code", cells.code(i)},
                        {"attribute", cells.attribute(i)},
                        {"color", cells.color(i)}});
    return {{"cell_size", cells.cellSize()}, {"count", cells.count()}, {"cells", std::move(list)}};
}

// The cells as an item would take them: into a new item's block.
void runImport(const TextArgs& a) {
    // The item is a fresh actor with no parent. importFxt fills it, and a failed Status becomes a
    // Failure prefixed with the file name, so nothing is printed.
    tagPrgItem item = NewElement(LEVEL_ACTOR, nullptr, {0, -1, 0});
    if (const Status read = textmode::importFxt(a.file, item); !read)
        throw Failure{a.file + ": " + read.error};
    textmode::TextCells cells;
    // The cells are read back from the item's content block, not from the file, so the output
    // shows what the item holds after the import.
    textmode::readBlockCells(item.contentBlock.get(), cells);
    printJson(cellsJson(cells));
}

void runExport(const TextArgs& a) {
    std::error_code ec;
    // If absolute() fails, ec is set and the playbill path is passed to the loader exactly as
    // given.
    const auto full = std::filesystem::absolute(a.playbill, ec);
    PlayList list;
    std::string error;
    // Only a result of 1 counts as loaded. The loader's own error text becomes the message.
    if (LoadListFromFile(ec ? a.playbill : full.string(), list, nullptr, nullptr, &error) != 1)
        throw Failure{error};
    // The option check already rejects negatives at parse time. The size check catches an index
    // past the end of the loaded list.
    if (a.element < 0 || static_cast<std::size_t>(a.element) >= list.size())
        throw Failure{"no element " + std::to_string(a.element) + " in " + a.playbill};
    const tagPrgItem& item = list[static_cast<std::size_t>(a.element)];
    // Only actor-level items whose ACTTYPE is ACT_TEXT carry text-mode cells to export.
    if (item.level != LEVEL_ACTOR || item.actor.ACTTYPE != ACT_TEXT)
        throw Failure{"element " + std::to_string(a.element) + " is not a text-mode item"};
    if (const Status written = textmode::exportFxt(a.out, item); !written)
        throw Failure{a.out + ": " + written.error};
    textmode::TextCells cells;
    textmode::readBlockCells(item.contentBlock.get(), cells);
    // The cells are re-read from the item only to report sizes. "bytes" is computed as
    // kFxtMagicBytes plus the cell data size, not measured from the written file.
    printJson({{"cell_size", cells.cellSize()},
               {"count", cells.count()},
               {"bytes", textmode::kFxtMagicBytes + cells.bytes().size()}});
}

void setup(CLI::App& root, Context&) {
    auto* group = root.add_subcommand("text", "text-mode content: .fxt files");
    group->require_subcommand(1);
    // Static so the bound fields outlive setup. CLI11 writes into them during parse, and the
    // callbacks read them afterwards. One struct serves both subcommands, since exactly one runs.
    static TextArgs t;
    auto* import = group->add_subcommand("import", "print the cells of a .fxt file as JSON");
    import->add_option("FILE", t.file, ".fxt file")->required();
    import->callback([] { runImport(t);
});

auto* exportCmd =
    group->add_subcommand("export", "write the cells of a text-mode item as a .fxt file");
exportCmd->add_option("--playbill", t.playbill, "playbill file")->required();
// NonNegativeNumber turns a negative index into a parse-time usage error before runExport is ever
// reached.
exportCmd->add_option("--element", t.element, "list index of the item (as playbill dump)")
    ->required()
    ->check(CLI::NonNegativeNumber);
exportCmd->add_option("--out", t.out, ".fxt file to write")->required();
exportCmd->callback([] { runExport(t); });
} // namespace

// Constructed during static initialization, it adds "text" to the registry that main walks before
// parsing.
const Registrar registrar("text", setup);

} // namespace lumivo::cli

} // namespace lumivo::cli
