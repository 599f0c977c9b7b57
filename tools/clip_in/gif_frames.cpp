#include "gif_frames.h"

#include "frame_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace ostrevim {
namespace {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScalerFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// What a GIF says when its frame delays say nothing usable.
constexpr double kDefaultRate = 10.0;

std::string Reason(const char* what, int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return std::string(what) + " (" + text + ")";
}

// The stream's frame rate, from its frames' delays.
double RateOf(const AVStream* stream)
{
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        const double fps = rate.den > 0 ? av_q2d(rate) : 0.0;
        if (fps > 0.0 && fps <= 1000.0)
            return fps;
    }
    return kDefaultRate;
}

}  // namespace

DecodedClip ReadGifFrames(const std::string& path, size_t memoryLimit, std::string* problem)
{
    AVFormatContext* opened = nullptr;
    if (const int e = avformat_open_input(&opened, path.c_str(), av_find_input_format("gif"), nullptr); e < 0) {
        *problem = Reason("is not a readable animated GIF", e);
        return {};
    }
    const std::unique_ptr<AVFormatContext, InputCloser> input(opened);
    if (const int e = avformat_find_stream_info(input.get(), nullptr); e < 0) {
        *problem = Reason("is not a readable animated GIF", e);
        return {};
    }
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec) {
        *problem = "holds no picture";
        return {};
    }
    const AVStream* stream = input->streams[index];
    const std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        *problem = "cannot be decoded (no GIF decoder)";
        return {};
    }

    DecodedClip clip;
    clip.framesPerSecond = RateOf(stream);
    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<SwsContext, ScalerFreer> scaler;
    size_t held = 0;
    bool full = false;
    // Each decoded frame as BGRA; false once the clip holds as much as it may.
    const auto take = [&]() {
        if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxFrameSide || frame->height > kMaxFrameSide)
            return false;
        const size_t bytes = size_t(frame->width) * size_t(frame->height) * 4;
        if (held + bytes > memoryLimit)
            return false;
        scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                          static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                          AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr));
        if (!scaler)
            return false;
        cv::Mat bgra(frame->height, frame->width, CV_8UC4);
        uint8_t* planes[4] = {bgra.data, nullptr, nullptr, nullptr};
        const int strides[4] = {static_cast<int>(bgra.step[0]), 0, 0, 0};
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
        clip.frames.push_back(bgra);
        held += bytes;
        return true;
    };
    const auto drain = [&]() {
        while (!full && avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            full = !take();
            av_frame_unref(frame.get());
        }
    };
    while (!full && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) == 0)
            drain();
        av_packet_unref(packet.get());
    }
    if (!full && avcodec_send_packet(decoder.get(), nullptr) == 0)
        drain();
    if (clip.frames.empty())
        *problem = "has no frame that can be read";
    return clip;
}

}  // namespace ostrevim
