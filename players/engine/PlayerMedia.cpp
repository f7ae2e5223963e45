#include "players/engine/PlayerMedia.h"

#include "main/core/MediaModule.h"
#include "main/core/VideoInfo.h"
#include "main/core/VideoModule.h"
#include "main/core/ui/MediaPlayer.h"

// The entry functions of the decoder and the back-end, compiled into the program.
extern "C" const mediamodule::Api* lumbra_media_api();
extern "C" const videomodule::Api* lumbra_video_api();

namespace players {

void UseBuiltInMediaBackEnd()
{
    CMediaPlayer::SetBuiltInBackEnd(lumbra_media_api());
    SetBuiltInVideoDecoder(lumbra_video_api());
}

}  // namespace players
