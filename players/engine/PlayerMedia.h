// The players carry the movie decoder and the media back-end in themselves: they must play
// their movies and music on a machine without lumbra, and never load lumbra's modules.
#pragma once

namespace players {

// Hands the built-in decoder and back-end to the media player; called once at start.
void UseBuiltInMediaBackEnd();

}  // namespace players
