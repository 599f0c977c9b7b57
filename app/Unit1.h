#pragma once

#include "capture_run.h"
#include "command_line.h"
#include "frame_driver.h"
#include "markers/marker_folder.h"
#include "marker_matcher.h"
#include "run_recording.h"
#include "steady/paint.h"
#include "steady/steady_tracker.h"

#include <QElapsedTimer>
#include <QWidget>

#include <opencv2/core.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QPushButton;

namespace ostrevim {

constexpr const char* kStartCaption = "COMENZAR";
constexpr const char* kStopCaption = "PARAR";

// What a run does with each frame, with the run's steady-mode tracker; gives
// back what the frame came to.
using FrameHandler = std::function<FrameOutcome(const cv::Mat& frame, SteadyTracker* steady)>;

// The control window. It fills in the run settings queries and answers each
// from its control when asked; its start button runs the capture.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // processFrame is what a run does with each frame (ProcessFrame unless a
    // test watches the frames); options are the command line's. A run
    // started with "Grabar" ticked (at start with --record) has its result
    // view written to a video.
    explicit TForm1(FrameHandler processFrame = {}, ProgramOptions options = {});
    ~TForm1() override;

    QPushButton* Button2;
    QFileDialog* OpenDialog1;
    QGroupBox* RadioGroup1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QLabel* Label4;        // status line
    QCheckBox* CheckBox5;  // "Umbral adaptativo"
    QCheckBox* CheckBox6;  // "Velocidad real"
    QCheckBox* CheckBox7;  // "Estabilizar"
    QCheckBox* CheckBox8;  // "Grabar"

    // The selected item of RadioGroup1: 0 "Cámara", 1 "Vídeo".
    int RadioGroup1ItemIndex() const;
    void SetRadioGroup1ItemIndex(int index);

    bool Running() const { return running_; }

    // Where the marker set was loaded from.
    const MarkerFolder& MarkerFolderUsed() const { return markerFolder_; }

    void FormCreate();
    // Starts a run, or ends the one in progress.
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void SetTabOrder();
    void FitOuterSize();
    std::optional<std::string> ExecuteOpenDialog1();
    void ShowMessage(const std::string& text);
    bool ServiceControls();
    void EndRun();
    void FrameDone(const RunProgress& progress, const QString& recording);
    bool RecordResult(Recording& recording, const cv::Mat& result, const RunProgress& progress);
    std::string NewRecordingPath() const;
    void SourceFailed(const std::string& source, const std::string& reason);
    void ShowStatus(const QStringList& lines);

    QButtonGroup* radioGroup1Items_;
    FrameHandler processFrame_;
    FrameOutcome frame_;  // kept between frames and runs, so frames reuse its pictures
    ProgramOptions options_;
    MarkerFolder markerFolder_;
    SteadyTracker steady_;  // the run's, made afresh at its start
    std::vector<int> lastMatchedSlots_;
    std::vector<int> lastTrackedSlots_;  // held by following, not matched
    QElapsedTimer statusClock_;   // since the status line last showed the frame rate
    int framesSinceStatus_ = 0;
    bool running_ = false;
    bool stopRequested_ = false;
    bool closeAfterRun_ = false;
};

// The control window while it exists; the run settings queries read it.
extern TForm1* Form1;

}  // namespace ostrevim
