#include "gif_frames.h"

#include "frame_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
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
using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

// What a GIF is shown at when its frame delays say nothing usable.
constexpr double kDefaultRate = 10.0;

std::string Reason(const char* what, int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return std::string(what) + " (" + text + ")";
}

// FFmpeg's own lines stay off the terminal, as OpenCV keeps them for its
// reader: the same variable turns them on again.
void QuietDecoderLog()
{
    const char* level = std::getenv("OPENCV_FFMPEG_LOGLEVEL");
    av_log_set_level(level ? std::atoi(level) : AV_LOG_QUIET);
}

// The GIF opened by its own demuxer, which reads the size from the header.
// No stream probing: that would decode a frame of whatever size the header
// claims. Null with the reason in *problem.
Input OpenGif(const std::string& path, std::string* problem)
{
    QuietDecoderLog();
    AVFormatContext* opened = nullptr;
    if (const int e = avformat_open_input(&opened, path.c_str(), av_find_input_format("gif"), nullptr); e < 0) {
        *problem = Reason("is not a readable animated GIF", e);
        return nullptr;
    }
    Input input(opened);
    if (input->nb_streams != 1 || input->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        *problem = "holds no picture";
        return nullptr;
    }
    return input;
}

// How many frames the GIF holds and the rate they are shown at, from its
// packets and their delays (nothing decoded).
struct Timing {
    int frames = 0;
    double framesPerSecond = kDefaultRate;
};

Timing TimingOf(const std::string& path)
{
    std::string ignored;
    const Input input = OpenGif(path, &ignored);
    Timing timing;
    if (!input)
        return timing;
    const Packet packet(av_packet_alloc());
    int64_t delays = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        ++timing.frames;
        delays += std::max<int64_t>(0, packet->duration);
        av_packet_unref(packet.get());
    }
    // frames / (delays * time base), one rounding: 3 frames of 20 / 100 s are 5 fps exactly.
    const AVRational base = input->streams[0]->time_base;
    const double fps = delays > 0 && base.num > 0 ? double(timing.frames) * base.den / (double(delays) * base.num) : 0.0;
    if (fps > 0.0 && fps <= 1000.0)
        timing.framesPerSecond = fps;
    return timing;
}

}  // namespace

DecodedClip ReadGifFrames(const std::string& path, size_t memoryLimit, std::string* problem)
{
    const Input input = OpenGif(path, problem);
    if (!input)
        return {};
    const AVCodecParameters* parameters = input->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    const std::unique_ptr<AVCodecContext, CodecFreer> decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0) {
        *problem = "cannot be decoded (no GIF decoder)";
        return {};
    }
    // A header may claim a picture of billions of pixels in a few bytes: no
    // frame larger than the clip may hold is decoded.
    decoder->max_pixels = static_cast<int64_t>(std::min<size_t>(memoryLimit / 4, INT_MAX));
    if (const int64_t pixels = int64_t(parameters->width) * parameters->height; pixels > decoder->max_pixels) {
        *problem = "is " + std::to_string(parameters->width) + " x " + std::to_string(parameters->height) +
                   " pixels, more than a clip can hold";
        return {};
    }
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        *problem = "cannot be decoded (no GIF decoder)";
        return {};
    }

    const Timing timing = TimingOf(path);
    DecodedClip clip;
    clip.framesPerSecond = timing.framesPerSecond;
    const Packet packet(av_packet_alloc());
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
            const double whole = double(frame->width) * frame->height * 4.0 * std::max(1, timing.frames);
            const double scale = std::min(1.0, std::sqrt(double(memoryLimit) / whole));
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
        if (avcodec_send_packet(decoder.get(), packet.get()) == 0)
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
