/*
 * Finds a Spanish reason why a source did not open by probing it step by step: existence, kind,
 * access, then what it contains or can do. The order matters, because each later text assumes that
 * the earlier tests passed, and the last one is what remains when none applied. CameraProblem also
 * compares the reasons DeviceProblem returns, so the wording of "no existe" has to stay the same
 * in both.
 */
#include "source_problem.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ostrevim {
namespace {

constexpr int kCameraDeviceLimit = 64;
const char* const kNotACamera = "no es una cámara";

std::string CameraDevice(int index) { return "/dev/video" + std::to_string(index); }

// An open file descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int Ioctl(int fd, unsigned long request, void* argument)
{
    // A signal can interrupt the call with EINTR, in which case it is repeated. Other failures go
    // back with errno untouched, which the EBUSY test relies on.
    int result;
    do
        result = ioctl(fd, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

}  // namespace

std::string DeviceProblem(const std::string& device)
{
    std::error_code error;
    const fs::file_status status = fs::status(device, error);
    if (!fs::exists(status))
        return "no existe";
    if (!fs::is_character_file(status))
        return kNotACamera;
    const Descriptor fd(open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        // errno is read straight after the failed open, before another call can change it.
        if (errno == EACCES || errno == EPERM)
            return "no hay permiso para abrirla";
        return errno == EBUSY ? "está ocupada (la usa otro programa)" : "no se puede abrir";
    }
    v4l2_capability capability{};
    if (Ioctl(fd.get(), VIDIOC_QUERYCAP, &capability) != 0)
        return kNotACamera;
    // capabilities describes the whole physical device, device_caps just this node, and the flag
    // says whether device_caps is filled in. Judged by capabilities, a camera's metadata node
    // could pass for a capture node.
    const __u32 caps = capability.capabilities & V4L2_CAP_DEVICE_CAPS ? capability.device_caps : capability.capabilities;
    if (!(caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)))
        return kNotACamera;  // a camera's metadata node, for one
    // Asking for no buffers changes nothing, but is refused while another
    // program streams from the device.
    v4l2_requestbuffers none{};
    // The request has to name a buffer type the node supports; single-planar is taken when it
    // offers both.
    none.type = caps & V4L2_CAP_VIDEO_CAPTURE ? V4L2_BUF_TYPE_VIDEO_CAPTURE : V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    none.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd.get(), VIDIOC_REQBUFS, &none) != 0 && errno == EBUSY)
        return "está ocupada (la usa otro programa)";
    return "no da imágenes";
}

SourceProblem CameraProblem(const CameraRequest& request)
{
    if (request.index != kAnyCamera)
        return {CameraDevice(request.index), DeviceProblem(CameraDevice(request.index))};
    // The first node that is a camera wins, whatever its trouble; one that is not is kept only as
    // a fallback. If video0 is no camera and video1 is busy, video1 is reported. Missing numbers
    // are skipped without ending the search, since numbering can have gaps.
    std::optional<SourceProblem> first;
    for (int i = 0; i < kCameraDeviceLimit; ++i) {
        const std::string device = CameraDevice(i);
        const std::string reason = DeviceProblem(device);
        if (reason == "no existe")
            continue;
        if (reason != kNotACamera)
            return {device, reason};
        if (!first)
            first = SourceProblem{device, reason};
    }
    return first ? *first : SourceProblem{CameraDevice(0), "no existe"};
}

std::string VideoFileProblem(const std::string& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status))
        return "no existe";
    if (fs::is_directory(status))
        return "es una carpeta";
    if (access(path.c_str(), R_OK) != 0 || !std::ifstream(path, std::ios::binary))
        return "no se puede leer (sin permiso)";
    // Only a regular file has a size to ask for. When the size cannot be read, the error code
    // keeps the file from being called empty.
    if (fs::is_regular_file(status) && fs::file_size(path, error) == 0 && !error)
        return "está vacío";
    return "no es un vídeo legible";
}

}  // namespace ostrevim
