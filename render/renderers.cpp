/*
 * Registers a maker per item kind with the player's table, so each shown item gets a fresh source
 * of its kind, and gives the program background the picture maker.
 */
#include "render/renderers.h"

#include "preview/player/content_source.h"
#include "render/clock/clock_source.h"
#include "render/office/office_source.h"
#include "render/picture/picture_source.h"
#include "render/rich/rich_text_source.h"
#include "render/text/text_mode.h"
#include "render/textfile/text_file_source.h"
#include "render/video/movie_source.h"

namespace lumivo {

void registerBuiltInRenderers() {
    // One line per item kind, as its renderer lands: registerContentSource(ACT_..., maker).
    registerContentSource(ACT_CLOCK, makeTimeItemSource);
    // Temperature and both counters reuse the clock's maker, so one source type draws all four
    // time kinds.
    registerContentSource(ACT_TEMPERATURE, makeTimeItemSource);
    registerContentSource(ACT_TIMECOUNTER, makeTimeItemSource);
    registerContentSource(ACT_WORKCOUNTER, makeTimeItemSource);
    registerContentSource(ACT_TEXTFILE, makeTextFileSource);
    // Text mode has no maker function of its own, so a lambda builds the source.
    registerContentSource(ACT_TEXT, [] { return std::make_unique<textmode::TextModeSource>(); });
    registerContentSource(ACT_RICHTEXT, rich::RichTextSource::make);
    registerContentSource(ACT_OFFICE, office::makeOfficeSource); // ".rtf" through rich text
    registerContentSource(ACT_IMAGE, picture::makePictureSource);
    registerContentSource(ACT_GIF, picture::makeGifSource);
    registerContentSource(ACT_MOVIE, video::makeMovieSource);
    registerProgramContentSource(picture::makePictureSource); // the background, centred
}

} // namespace lumivo
