#pragma once
// The content renderers of this library, registered with the player's table by item kind.

namespace lumivo {

// Registers every renderer of render/ (a later call changes nothing). Programs call it once at
// start, after ensureGuiApplication().
void registerBuiltInRenderers();

} // namespace lumivo
