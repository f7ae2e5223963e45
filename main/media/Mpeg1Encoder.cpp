/*
 * Both encoding calls load the encoder module, hand it the paths and turn a result other than
 * kMpeg1Done into a thrown plain int, so callers catch int.
 */
#include "main/media/Mpeg1Encoder.h"

#include "main/media/Mpeg1Rates.h"

bool Mpeg1RateFor(double frameRate, double& streamRate, int& repeat)
{
    const mpeg1rates::Row* row = mpeg1rates::Find(frameRate);
    if (!row) return false;
    // The cast keeps the fraction. An input of 23.976 gives 2397, picks 24000/1001 and returns
    // about 23.976, where integer division would return 23.
    streamRate = static_cast<double>(row->num) / row->den;
    repeat = row->repeat;
    return true;
}

int EncodeMpeg1(const std::string& input, const std::string& output, bool withAudio,
                movieencode::ProgressFunction progress, void* user)
{
    const movieencode::Api* api = movieencode::LoadModule();
    if (!api) throw static_cast<int>(movieencode::kMpeg1EncoderMissing);
    const int code = api->encodeMpeg1(input.c_str(), output.c_str(), withAudio, progress, user);
    if (code != movieencode::kMpeg1Done) throw code;
    return 0;
}

void MultiplexMpeg1Video(const std::string& video, const std::string& output)
{
    const movieencode::Api* api = movieencode::LoadModule();
    if (!api) throw static_cast<int>(movieencode::kMpeg1EncoderMissing);
    const int code = api->multiplexMpeg1(video.c_str(), nullptr, output.c_str());
    if (code != movieencode::kMpeg1Done) throw code;
}
