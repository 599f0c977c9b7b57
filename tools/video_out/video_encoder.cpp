#include "video_encoder.h"

#include "encoder_picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cstdlib>

namespace ostrevim {

class VideoEncoder {
public:
    VideoSettings settings;
    AVFormatContext* file = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    PictureConversion convert;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    int64_t next = 0;  // the next frame's number, its time in the codec's time base
    bool headerWritten = false;
    bool finished = false;
    bool finishedWell = false;
    std::string finishProblem;

    ~VideoEncoder()
    {
        if (!finished) {
            std::string ignored;
            FinishVideoEncoder(*this, &ignored);
        }
        av_packet_free(&packet);
        av_frame_free(&picture);
        ClosePictureConversion(convert);
        avcodec_free_context(&codec);
        if (file && file->pb)
            avio_closep(&file->pb);
        avformat_free_context(file);
    }
};

void VideoEncoderDeleter::operator()(VideoEncoder* encoder) const { delete encoder; }

namespace {

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// FFmpeg's own lines stay off the terminal, as OpenCV keeps them for the
// decoder: the same variable turns them on again.
void QuietEncoderLog()
{
    const char* level = std::getenv("OPENCV_FFMPEG_LOGLEVEL");
    av_log_set_level(level ? std::atoi(level) : AV_LOG_QUIET);
}

bool Fail(const VideoSettings& settings, const std::string& why, std::string* problem)
{
    *problem = settings.path + ": cannot be written: " + why;
    return false;
}

// Hands every packet the encoder has ready to the file.
bool Drain(VideoEncoder& e, std::string* problem)
{
    // EAGAIN means the codec wants another picture first, EOF that it has been flushed and is
    // empty; both end the loop as success.
    for (;;) {
        const int got = avcodec_receive_packet(e.codec, e.packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return true;
        if (got < 0)
            return Fail(e.settings, "the " + std::string(e.settings.format.name) + " encoder failed: " + ErrorText(got),
                        problem);
        // Writing the header may change the stream's time base, so packet times are converted from
        // the codec's. From 1/25 to 1/12800, for instance, time 3 becomes 3 * 512 = 1536.
        av_packet_rescale_ts(e.packet, e.codec->time_base, e.stream->time_base);
        e.packet->stream_index = e.stream->index;
        // Takes over the packet's data and leaves the packet blank, on failure too, so the same
        // one serves every turn without an unref.
        const int wrote = av_interleaved_write_frame(e.file, e.packet);
        if (wrote < 0)
            return Fail(e.settings, ErrorText(wrote), problem);
    }
}

// FFV1 codes the result's BGR, twice the samples of the 4:2:0 video ffmpeg
// keeps, and only its slices run beside each other. Version 3 in 24 slices
// (4 rows of 6) keeps the encoder's threads busy where its own choice, four,
// leaves them waiting on the slowest, for 0.3 % more bytes. This FFmpeg's
// version 3 loses pixels where a slice or the frame is one pixel thin, so a
// frame too small for slices of 16 x 16 is coded whole, in version 1.
void ChooseFfvSlices(cv::Size size, AVCodecContext& codec)
{
    if (size.width >= 6 * 16 && size.height >= 4 * 16) {
        codec.level = 3;  // each slice with its own checksum
        codec.slices = 24;
    } else {
        codec.level = 1;
    }
}

bool OpenCodec(VideoEncoder& e, std::string* problem)
{
    const VideoSettings& s = e.settings;
    const AVCodec* encoder = avcodec_find_encoder_by_name(s.format.encoder);
    if (!encoder)
        return Fail(s, std::string("this FFmpeg has no ") + s.format.encoder + " encoder", problem);
    e.codec = avcodec_alloc_context3(encoder);  // with the encoder's own defaults, as ffmpeg
    if (!e.codec)
        return Fail(s, "not enough memory", problem);
    // Chroma at half size both ways: ffmpeg's encoder refuses odd sides.
    if (std::string(s.format.pixelFormat).find("420") != std::string::npos && std::string(s.format.encoder) == "libx264" &&
        (s.size.width % 2 || s.size.height % 2))
        return Fail(s,
                    std::string(s.format.name) + " needs an even width and height, the frames are " +
                        std::to_string(s.size.width) + " x " + std::to_string(s.size.height) + " (.avi or .mkv take them)",
                    problem);
    const AVRational rate = av_d2q(s.frameRate > 0.0 ? s.frameRate : 30.0, 1001000);
    e.codec->width = s.size.width;
    e.codec->height = s.size.height;
    e.codec->pix_fmt = av_get_pix_fmt(s.format.pixelFormat);
    e.codec->time_base = av_inv_q(rate);
    e.codec->framerate = rate;
    e.codec->thread_count = 0;  // the encoder's own threads, as many as it likes ("-threads auto")
    if (e.file->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (std::string(s.format.encoder) == "libx264") {
        av_dict_set_int(&options, "crf", s.quality >= 0 ? s.quality : 23, 0);
    } else if (std::string(s.format.encoder) == "mjpeg" && s.quality >= 0) {
        // ffmpeg -q:v: one quantiser for every frame instead of the rate control.
        e.codec->flags |= AV_CODEC_FLAG_QSCALE;
        e.codec->global_quality = FF_QP2LAMBDA * s.quality;
    } else if (std::string(s.format.encoder) == "ffv1") {
        ChooseFfvSlices(s.size, *e.codec);
    }
    const int opened = avcodec_open2(e.codec, encoder, &options);
    av_dict_free(&options);
    if (opened < 0)
        return Fail(s, "the " + std::string(s.format.name) + " encoder could not be started: " + ErrorText(opened),
                    problem);
    return true;
}

bool OpenFile(VideoEncoder& e, std::string* problem)
{
    const VideoSettings& s = e.settings;
    e.stream = avformat_new_stream(e.file, nullptr);
    if (!e.stream)
        return Fail(s, "not enough memory", problem);
    e.stream->time_base = e.codec->time_base;
    e.stream->avg_frame_rate = e.codec->framerate;
    e.stream->r_frame_rate = e.codec->framerate;
    if (avcodec_parameters_from_context(e.stream->codecpar, e.codec) < 0)
        return Fail(s, "not enough memory", problem);
    const int opened = avio_open(&e.file->pb, s.path.c_str(), AVIO_FLAG_WRITE);
    if (opened < 0)
        return Fail(s, ErrorText(opened), problem);
    const int header = avformat_write_header(e.file, nullptr);
    if (header < 0)
        return Fail(s, ErrorText(header), problem);
    // From here on FinishVideoEncoder flushes the codec and writes the trailer, which is allowed
    // only after a successful header.
    e.headerWritten = true;
    return true;
}

bool OpenPicture(VideoEncoder& e, std::string* problem)
{
    const VideoSettings& s = e.settings;
    const bool converts = OpenPictureConversion(s.size, e.codec->pix_fmt, e.convert);
    e.picture = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!converts || !e.picture || !e.packet)
        return Fail(s, "no conversion to " + std::string(s.format.pixelFormat), problem);
    e.picture->format = e.codec->pix_fmt;
    e.picture->width = s.size.width;
    e.picture->height = s.size.height;
    if (av_frame_get_buffer(e.picture, 0) < 0)
        return Fail(s, "not enough memory", problem);
    return true;
}

}  // namespace

VideoEncoderPtr OpenVideoEncoder(const VideoSettings& settings, std::string* problem)
{
    QuietEncoderLog();
    VideoEncoderPtr e(new VideoEncoder);
    e->settings = settings;
    const int made = avformat_alloc_output_context2(&e->file, nullptr, settings.format.muxer, settings.path.c_str());
    if (made < 0 || !e->file) {
        Fail(settings, "no " + std::string(settings.format.muxer) + " container in this FFmpeg", problem);
        return nullptr;
    }
    if (!OpenCodec(*e, problem) || !OpenFile(*e, problem) || !OpenPicture(*e, problem)) {
        // The destructor sees the flag and only frees what was opened, with no flush and no
        // trailer, even if the header was already written.
        e->finished = true;  // nothing worth finishing
        return nullptr;
    }
    return e;
}

bool EncodeVideoFrame(VideoEncoder& e, const cv::Mat& bgr, std::string* problem)
{
    CV_Assert(bgr.type() == CV_8UC3 && bgr.size() == e.settings.size);
    // The encoder may still hold the last picture (frame threads).
    if (av_frame_make_writable(e.picture) < 0)
        return Fail(e.settings, "not enough memory", problem);
    ConvertPicture(e.convert, bgr, e.picture);
    e.picture->pts = e.next++;
    e.picture->quality = e.codec->global_quality;  // a fixed quantiser is read from each picture, as ffmpeg sets it
    const int sent = avcodec_send_frame(e.codec, e.picture);
    if (sent < 0)
        return Fail(e.settings, "the " + std::string(e.settings.format.name) + " encoder failed: " + ErrorText(sent),
                    problem);
    return Drain(e, problem);
}

bool FinishVideoEncoder(VideoEncoder& e, std::string* problem)
{
    if (e.finished) {
        *problem = e.finishProblem;
        return e.finishedWell;
    }
    // Set before the work, so that a failed finish is not tried again, by a later call or by the
    // destructor.
    e.finished = true;
    bool ok = true;
    if (e.headerWritten) {
        // Frames the encoder holds back (look-ahead, frame threads) come out
        // first; then the index.
        if (avcodec_send_frame(e.codec, nullptr) < 0 || !Drain(e, &e.finishProblem))
            ok = false;
        // Written even when the drain failed, so the container is still ended after the packets it
        // already has; testing ok keeps the first problem from being overwritten.
        const int trailer = av_write_trailer(e.file);
        if (trailer < 0 && ok)
            ok = Fail(e.settings, ErrorText(trailer), &e.finishProblem);
    }
    if (e.file && e.file->pb) {
        // Buffered bytes may fail only when they are written out, so flush first and read the
        // error while pb still exists. avio_closep frees it and sets it to null, which keeps the
        // destructor from closing it twice.
        avio_flush(e.file->pb);
        if (e.file->pb->error < 0 && ok)
            ok = Fail(e.settings, ErrorText(e.file->pb->error), &e.finishProblem);
        avio_closep(&e.file->pb);
    }
    e.finishedWell = ok;
    *problem = e.finishProblem;
    return ok;
}

}  // namespace ostrevim
