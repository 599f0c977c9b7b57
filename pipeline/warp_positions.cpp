/*
 * Works out where the pixels of a patch row lie in the source picture, in 1/32 pixels.
 * PatchToSource gives the inverse map that RowPositions takes. With SSE2 the row is done two
 * pixels at a time and an odd last one by the plain loop, which does the same arithmetic in the
 * same order.
 */
#include "warp_positions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrevim {

cv::Matx33d PatchToSource(const cv::Mat& matrix)
{
    cv::Matx33d m;
    // The inner Mat is only a header over m.val, so the conversion writes straight into m; matrix
    // must be 3 x 3.
    cv::Mat(matrix).convertTo(cv::Mat(3, 3, CV_64F, m.val), CV_64F);
    cv::invert(m, m);
    return m;
}

void RowPositions(const cv::Matx33d& m, int y, int count, int* fx, int* fy)
{
    // Held in locals: stores through fx and fy would otherwise reload m.
    const double x0 = m(0, 1) * y + m(0, 2), y0 = m(1, 1) * y + m(1, 2), w0 = m(2, 1) * y + m(2, 2);
    const double dx = m(0, 0), dy = m(1, 0), dw = m(2, 0);
    int x = 0;
#if defined(__SSE2__)
    for (; x + 2 <= count; x += 2) {
        const __m128d xs = _mm_set_pd(x + 1, x);
        __m128d w = _mm_add_pd(_mm_set1_pd(w0), _mm_mul_pd(_mm_set1_pd(dw), xs));
        const __m128d atHorizon = _mm_cmpeq_pd(w, _mm_setzero_pd());
        // Where w is 0 the quotient is infinite; the mask clears it to 0, as the plain loop does.
        w = _mm_andnot_pd(atHorizon, _mm_div_pd(_mm_set1_pd(kTabSize), w));
        const __m128d sx = _mm_mul_pd(_mm_add_pd(_mm_set1_pd(x0), _mm_mul_pd(_mm_set1_pd(dx), xs)), w);
        const __m128d sy = _mm_mul_pd(_mm_add_pd(_mm_set1_pd(y0), _mm_mul_pd(_mm_set1_pd(dy), xs)), w);
        // The two rounded ints lie in the low 8 bytes, and only those are stored, so nothing
        // beyond the pair is overwritten.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(fx + x), _mm_cvtpd_epi32(sx));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(fy + x), _mm_cvtpd_epi32(sy));
    }
#endif
    for (; x < count; ++x) {
        double w = w0 + dw * x;
        // With w = 2 the factor is 16, so a sum of 10 becomes 160, which is 5 pixels.
        w = w ? kTabSize / w : 0.0;
        fx[x] = cvRound((x0 + dx * x) * w);
        fy[x] = cvRound((y0 + dy * x) * w);
    }
}

}  // namespace ostrevim
