#include "outline_tracing.h"

#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/imgproc_c.h>

#include <memory>

namespace ostrevim {
namespace {

struct StorageRelease {
    void operator()(CvMemStorage* storage) const { cvReleaseMemStorage(&storage); }
};

}  // namespace

void ForEachOutline(const cv::Mat& binary, const std::function<void(const std::vector<cv::Point>&)>& use)
{
    CV_Assert(binary.empty() || binary.type() == CV_8UC1);
    if (binary.empty())
        return;
    // cv::findContours step by step: the picture framed by a black pixel
    // (traced with the frame's offset taken back), the outlines in the order
    // of its tree walk, each copied out of its sequence.
    cv::Mat framed;
    cv::copyMakeBorder(binary, framed, 1, 1, 1, 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, cv::Scalar(0));
    CvMat image = cvMat(framed);
    const std::unique_ptr<CvMemStorage, StorageRelease> storage(cvCreateMemStorage(0));
    CvSeq* first = nullptr;
    cvFindContours(&image, storage.get(), &first, sizeof(CvContour), CV_RETR_LIST, CV_CHAIN_APPROX_SIMPLE,
                   cvPoint(-1, -1));
    if (!first)
        return;
    CvSeq* all = cvTreeToNodeSeq(first, sizeof(CvSeq), storage.get());
    std::vector<cv::Point> outline;
    CvSeqReader reader;
    cvStartReadSeq(all, &reader, 0);
    for (int i = 0; i < all->total; ++i) {
        CvSeq* contour = nullptr;
        CV_READ_SEQ_ELEM(contour, reader);
        outline.resize(contour->total);
        if (contour->total > 0)
            cvCvtSeqToArray(contour, outline.data(), CV_WHOLE_SEQ);
        use(outline);
    }
}

}  // namespace ostrevim
