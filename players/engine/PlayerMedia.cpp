#include "players/engine/PlayerMedia.h"

#include "playback/MediaModule.h"
#include "playback/VideoInfo.h"
#include "playback/VideoModule.h"
#include "playback/MediaPlayer.h"

// The entry functions of the decoder and the back-end, linked into the program.
extern "C" const mediamodule::Api* lumbra_media_api();
extern "C" const videomodule::Api* lumbra_video_api();

namespace players {

void UseBuiltInMediaBackEnd()
{
    CMediaPlayer::SetBuiltInBackEnd(lumbra_media_api());
    SetBuiltInVideoDecoder(lumbra_video_api());
}

}  // namespace players
