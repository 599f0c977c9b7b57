#include "gif_frames.h"

#include "frame_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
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

namespace {

using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// The GIF opened, with its picture stream's index in *index; null with the
// reason in *problem.
Input OpenGif(const std::string& path, int* index, const AVCodec** codec, std::string* problem)
{
    AVFormatContext* opened = nullptr;
    if (const int e = avformat_open_input(&opened, path.c_str(), av_find_input_format("gif"), nullptr); e < 0) {
        *problem = Reason("is not a readable animated GIF", e);
        return nullptr;
    }
    Input input(opened);
    if (const int e = avformat_find_stream_info(input.get(), nullptr); e < 0) {
        *problem = Reason("is not a readable animated GIF", e);
        return nullptr;
    }
    *index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, codec, 0);
    if (*index < 0 || !*codec) {
        *problem = "holds no picture";
        return nullptr;
    }
    return input;
}

// How many frames the GIF holds, from its packets (nothing decoded).
int CountFrames(const std::string& path)
{
    std::string ignored;
    int index = -1;
    const AVCodec* codec = nullptr;
    const Input input = OpenGif(path, &index, &codec, &ignored);
    if (!input)
        return 0;
    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    int count = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        count += packet->stream_index == index;
        av_packet_unref(packet.get());
    }
    return count;
}

}  // namespace

DecodedClip ReadGifFrames(const std::string& path, size_t memoryLimit, std::string* problem)
{
    int index = -1;
    const AVCodec* codec = nullptr;
    const Input input = OpenGif(path, &index, &codec, problem);
    if (!input)
        return {};
    const AVStream* stream = input->streams[index];
    const std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        *problem = "cannot be decoded (no GIF decoder)";
        return {};
    }

    DecodedClip clip;
    clip.framesPerSecond = RateOf(stream);
    const double expected = std::max(1, CountFrames(path));
    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<SwsContext, ScalerFreer> scaler;
    cv::Size held;  // the size frames are held at: scaled down when the whole GIF would not fit
    size_t bytesHeld = 0;
    bool full = false;
    // Each decoded frame as BGRA; false once the clip holds as much as it may.
    const auto take = [&]() {
        if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxFrameSide || frame->height > kMaxFrameSide)
            return false;
        if (held.empty()) {
            const double scale =
                std::min(1.0, std::sqrt(double(memoryLimit) / (double(frame->width) * frame->height * 4.0 * expected)));
            held = cv::Size(std::max(1, int(frame->width * scale)), std::max(1, int(frame->height * scale)));
        }
        const size_t bytes = held.area() * size_t(4);
        if (bytesHeld + bytes > memoryLimit)
            return false;  // the count was an underestimate: the clip is held up to here
        scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                          static_cast<AVPixelFormat>(frame->format), held.width, held.height,
                                          AV_PIX_FMT_BGRA, held.width == frame->width ? SWS_POINT : SWS_AREA, nullptr,
                                          nullptr, nullptr));
        if (!scaler)
            return false;
        cv::Mat bgra(held, CV_8UC4);
        uint8_t* planes[4] = {bgra.data, nullptr, nullptr, nullptr};
        const int strides[4] = {static_cast<int>(bgra.step[0]), 0, 0, 0};
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
        clip.frames.push_back(bgra);
        bytesHeld += bytes;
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
