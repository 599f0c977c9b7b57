#pragma once

// A small animated GIF with a clear hole, made by ffmpeg (its palette keeps
// one entry for the clear pixels): three 60 x 40 frames of flat red, green
// and blue at 5 fps, clear in kGifHole when asked.

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ostrevim {

const cv::Vec3b kGifColours[3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
const cv::Rect kGifHole(20, 10, 20, 20);

// Writes dir/name, its frames first as dir/gif-frame-N.png.
inline std::string WriteSeeThroughGif(const std::filesystem::path& dir, const std::string& name, bool hole)
{
    for (int k = 0; k < 3; ++k) {
        cv::Mat frame(40, 60, CV_8UC4, cv::Scalar(kGifColours[k][0], kGifColours[k][1], kGifColours[k][2], 255));
        if (hole)
            frame(kGifHole).setTo(cv::Scalar(0, 0, 0, 0));
        cv::imwrite((dir / ("gif-frame-" + std::to_string(k) + ".png")).string(), frame);
    }
    const std::string gif = (dir / name).string();
    const std::string command = "ffmpeg -v error -y -framerate 5 -i '" + (dir / "gif-frame-%d.png").string() +
                                "' -vf 'split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse' '" + gif +
                                "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    for (int k = 0; k < 3; ++k)
        std::filesystem::remove(dir / ("gif-frame-" + std::to_string(k) + ".png"));
    return gif;
}

}  // namespace ostrevim
