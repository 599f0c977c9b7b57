#include "Unit1.h"

#include "application.h"
#include "capture_run.h"
#include "demo_folder.h"
#include "frame_driver.h"
#include "gif_frames.h"
#include "markers/marker_set.h"
#include "quiet_opencv_log.h"
#include "recording_place.h"
#include "run_settings.h"
#include "status_line.h"
#include "view_placement.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <iostream>

namespace ostrevim {

TForm1* Form1 = nullptr;

namespace {

const QPoint kPosition(157, 112);
const QSize kOuterSize(350, 292);
constexpr int kFontPixels = 11;  // height -11: 8 point at 96 dots per inch, never rescaled
constexpr int kStatusEveryMs = 250;

int SourceChoice() { return Form1->RadioGroup1ItemIndex(); }
bool ShowInput() { return Form1->CheckBox1->isChecked(); }
bool ShowGrey() { return Form1->CheckBox2->isChecked(); }
bool ShowBinary() { return Form1->CheckBox3->isChecked(); }
bool ShowResult() { return Form1->CheckBox4->isChecked(); }
bool Adaptive() { return Form1->CheckBox5->isChecked(); }
bool Steady() { return Form1->CheckBox7->isChecked(); }

template <class Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(name);
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Designed at 96 dots per inch for one font; where the platform's stand-in
// font is wider, the box grows to the right so that its whole text shows.
QCheckBox* MakeCheckBox(const char* text, QWidget* parent, const char* name, int left, int top, int width)
{
    auto* box = Place(new QCheckBox(text, parent), name, left, top, width, 17);
    box->resize(std::max(width, box->sizeHint().width()), 17);
    return box;
}

// The slots of the paints that are (or are not) held by following, each
// once, in order.
std::vector<int> PaintedSlots(const std::vector<Paint>& paints, bool tracked)
{
    std::vector<int> slots;
    for (const Paint& paint : paints)
        if (paint.tracked == tracked)
            slots.push_back(paint.slot);
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    return slots;
}

QFont WindowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);  // falls back to the platform's sans-serif
    font.setPixelSize(kFontPixels);
    return font;
}

}  // namespace

TForm1::TForm1(FrameHandler processFrame, ProgramOptions options)
    : processFrame_(processFrame ? std::move(processFrame)
                                 : FrameHandler([this](const cv::Mat& frame, SteadyTracker* steady) {
                                       ProcessFrame(frame, frame_, steady);
                                       return frame_;
                                   })),
      options_(std::move(options))
{
    setObjectName("Form1");
    setWindowTitle("Ostrevim");
    setFont(WindowFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);
    move(kPosition);
    resize(kOuterSize);

    CreateControls();
    SetTabOrder();

    Form1 = this;
    ResetSettings();  // queries the window does not answer keep their initial answers
    RunSettings& settings = Settings();
    settings.sourceChoice = SourceChoice;
    settings.showInput = ShowInput;
    settings.showGrey = ShowGrey;
    settings.showBinary = ShowBinary;
    settings.showResult = ShowResult;
    settings.adaptive = Adaptive;
    settings.steady = Steady;

    // The creation event, once everything is built; like any handler, an
    // exception in it is shown and the program goes on.
    try {
        FormCreate();
    } catch (...) {
        ShowCurrentException();
    }
}

TForm1::~TForm1()
{
    ResetSettings();
    Form1 = nullptr;
}

void TForm1::CreateControls()
{
    Label1 = Place(new QLabel("Ostrevim: realidad aumentada con marcadores", this), "Label1", 8, 208, 268, 13);
    Label2 = Place(new QLabel("Hecho con OpenCV y Qt", this), "Label2", 8, 224, 146, 13);
    Label3 = Place(new QLabel("Una tecla en una ventana de imagen detiene la captura", this), "Label3", 8, 240,
                   326, 13);
    Button2 = Place(new QPushButton(kStartCaption, this), "Button2", 24, 32, 115, 25);
    RadioGroup1 = Place(new QGroupBox("ENTRADA", this), "RadioGroup1", 24, 64, 113, 73);
    auto* camera = Place(new QRadioButton("Cámara", RadioGroup1), "RadioGroup1Item0", 8, 20, 97, 17);
    auto* video = Place(new QRadioButton("Vídeo", RadioGroup1), "RadioGroup1Item1", 8, 44, 97, 17);
    radioGroup1Items_ = new QButtonGroup(RadioGroup1);
    radioGroup1Items_->addButton(camera, 0);
    radioGroup1Items_->addButton(video, 1);
    camera->setChecked(true);
    CheckBox1 = MakeCheckBox("Ver entrada", this, "CheckBox1", 176, 32, 97);
    CheckBox2 = MakeCheckBox("Ver grises", this, "CheckBox2", 176, 56, 97);
    CheckBox3 = MakeCheckBox("Ver binarizada", this, "CheckBox3", 176, 80, 97);
    CheckBox4 = MakeCheckBox("Ver resultado", this, "CheckBox4", 176, 104, 97);
    CheckBox4->setChecked(true);
    CheckBox5 = MakeCheckBox("Umbral adaptativo", this, "CheckBox5", 176, 128, 150);
    CheckBox5->setChecked(options_.adaptive);
    CheckBox6 = MakeCheckBox("Velocidad real", this, "CheckBox6", 176, 152, 150);
    CheckBox6->setChecked(options_.realtime);
    CheckBox7 = MakeCheckBox("Estabilizar", this, "CheckBox7", 24, 150, 130);
    CheckBox7->setChecked(options_.steady);
    CheckBox8 = MakeCheckBox("Grabar", this, "CheckBox8", 176, 8, 97);
    CheckBox8->setChecked(!options_.record.empty());
    Label4 = Place(new QLabel(this), "Label4", 24, 176, 310, 28);
    Label4->setTextFormat(Qt::PlainText);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // One dialog for the program's lifetime: a later run starts where the
    // previous one was accepted. The first starts beside the demo video.
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");
    const std::string demoFolder = DemoVideoFolder();
    if (!demoFolder.empty())
        OpenDialog1->setDirectory(QFile::decodeName(demoFolder.c_str()));

    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

void TForm1::SetTabOrder()
{
    setTabOrder(Button2, radioGroup1Items_->button(0));
    setTabOrder(radioGroup1Items_->button(0), radioGroup1Items_->button(1));
    setTabOrder(radioGroup1Items_->button(1), CheckBox1);
    setTabOrder(CheckBox1, CheckBox2);
    setTabOrder(CheckBox2, CheckBox3);
    setTabOrder(CheckBox3, CheckBox4);
    setTabOrder(CheckBox4, CheckBox5);
    setTabOrder(CheckBox5, CheckBox6);
    setTabOrder(CheckBox6, CheckBox7);
    setTabOrder(CheckBox7, CheckBox8);
}

int TForm1::RadioGroup1ItemIndex() const { return radioGroup1Items_->checkedId(); }

void TForm1::SetRadioGroup1ItemIndex(int index) { radioGroup1Items_->button(index)->setChecked(true); }

void TForm1::FormCreate()
{
    markerFolder_ = FindMarkerFolder(options_.markers);
    {
        QuietOpenCvLog quiet;  // the problems are listed below, once each
        LoadMarkerSet(markerFolder_.path, ReadGifFrames);
    }
    std::cerr << DescribeLoadProblems(Markers()) << DescribeLookAlikes(Markers());
    const QString folder = markerFolder_.path.empty() ? QDir::currentPath()
                                                      : QFileInfo(QFile::decodeName(markerFolder_.path.c_str()))
                                                            .absoluteFilePath();
    ShowStatus(MarkerStatus(Markers(), QDir::toNativeSeparators(QDir::cleanPath(folder))));
}

void TForm1::Button2Click()
{
    if (running_) {
        stopRequested_ = true;
        return;
    }
    running_ = true;
    Button2->setText(kStopCaption);
    statusClock_.invalidate();
    // Both local to the run: the recording is closed however the run ends,
    // an exception and the window closed mid-run included.
    Recording recording;
    cv::Mat result;  // the last frame's result view
    bool recordFailed = false;
    bool record = false;  // "Grabar" as the run started
    int framesDone = 0;
    RunHooks hooks;
    hooks.chooseVideoFile = [this] { return ExecuteOpenDialog1(); };
    hooks.showMessage = [this](const std::string& text) { ShowMessage(text); };
    hooks.serviceControls = [this] { return ServiceControls(); };
    steady_ = MakeSteadyTracker(kAssumedFrameRate);
    hooks.runStarted = [&](const RunProgress& progress) {
        steady_ = MakeSteadyTracker(progress.frameRate);
        record = CheckBox8->isChecked();
    };
    hooks.processFrame = [&](const cv::Mat& frame) {
        FrameOutcome outcome = processFrame_(frame, &steady_);
        lastMatchedSlots_ = PaintedSlots(outcome.paints, false);
        lastTrackedSlots_ = PaintedSlots(outcome.paints, true);
        result = outcome.result;
    };
    hooks.realTime = [this] { return CheckBox6->isChecked(); };
    hooks.frameDone = [&](const RunProgress& progress) {
        framesDone = progress.framesProcessed;
        if (record && !recordFailed && !RecordResult(recording, result, progress)) {
            // The run ends at the next key wait; the status line keeps saying why.
            recordFailed = true;
            stopRequested_ = true;
            PlaceNewViews(*this, progress.frameSize);
            return;
        }
        FrameDone(progress, QFile::decodeName(recording.path.c_str()));
    };
    hooks.runEnded = [&](const RunProgress& progress, RunEnd end) {
        StopRecording(recording);
        if (!recordFailed)
            ShowStatus(EndStatus(progress, end, Markers(), QFile::decodeName(recording.path.c_str())));
    };
    hooks.sourceFailed = [this](const std::string& source, const std::string& reason) {
        SourceFailed(source, reason);
    };
    hooks.camera = options_.camera;
    try {
        RunCapture(hooks);
    } catch (...) {
        // The box shows the exception as it is; this says where it struck.
        const QString reason = ShortExceptionText();
        ShowStatus({QString("Error en el fotograma %1: captura detenida").arg(framesDone + 1), reason});
        std::cerr << "ostrevim: frame " << framesDone + 1 << ": " << reason.toLocal8Bit().constData() << '\n';
        EndRun();
        throw;
    }
    EndRun();
}

// Opens the recording at the run's first frame; false when it cannot be
// written, with the reason on the status line and standard error.
bool TForm1::RecordResult(Recording& recording, const cv::Mat& result, const RunProgress& progress)
{
    if (progress.framesProcessed == 1) {
        std::string problem = "no hay carpeta de vídeos";
        const std::string path = NewRecordingPath();
        if (path.empty() || !MakeRecordingFolder(path, &problem) ||
            !StartRecording(recording, path, result.size(), progress.frameRate, &problem)) {
            ShowStatus(RecordingFailedStatus(QFile::decodeName(path.c_str()), QString::fromStdString(problem)));
            std::cerr << "ostrevim: " << path << ": " << problem << '\n';
            return false;
        }
    }
    RecordFrame(recording, result);
    return true;
}

// A file no earlier recording has: after --record FILE, otherwise in the
// user's videos folder.
std::string TForm1::NewRecordingPath() const
{
    if (!options_.record.empty())
        return FreeRecordingPath(options_.record);
    const std::string folder = VideosFolder();
    return folder.empty() ? std::string() : DatedRecordingPath(folder, QDateTime::currentDateTime());
}

void TForm1::SourceFailed(const std::string& source, const std::string& reason)
{
    // The box comes next and the run is already over: the button says so.
    Button2->setText(kStartCaption);
    ShowStatus(SourceFailedStatus(QFile::decodeName(source.c_str()), QString::fromStdString(reason),
                                  RadioGroup1ItemIndex() == 0));
    std::cerr << "ostrevim: " << source << ": " << reason << '\n';
}

void TForm1::EndRun()
{
    running_ = false;
    stopRequested_ = false;
    Button2->setText(kStartCaption);
    if (closeAfterRun_)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

std::optional<std::string> TForm1::ExecuteOpenDialog1()
{
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(OpenDialog1->selectedFiles().first()).toStdString();
}

void TForm1::ShowMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok, this);
    box.exec();
}

void TForm1::FrameDone(const RunProgress& progress, const QString& recording)
{
    PlaceNewViews(*this, progress.frameSize);
    ++framesSinceStatus_;
    if (!statusClock_.isValid()) {  // the first frame: no rate yet
        ShowStatus(RunStatus(progress, 0.0, lastMatchedSlots_, lastTrackedSlots_, recording));
        statusClock_.start();
        framesSinceStatus_ = 0;
        return;
    }
    const qint64 elapsed = statusClock_.elapsed();
    if (elapsed < kStatusEveryMs)
        return;
    ShowStatus(RunStatus(progress, framesSinceStatus_ * 1000.0 / static_cast<double>(elapsed), lastMatchedSlots_,
                         lastTrackedSlots_, recording));
    statusClock_.start();
    framesSinceStatus_ = 0;
}

// Each line cut to the label's width: the first and any naming a path lose
// their middle (where a long folder is), the rest their end. The whole text
// stays in the tool tip.
void TForm1::ShowStatus(const QStringList& lines)
{
    const QFontMetrics metrics = Label4->fontMetrics();
    QStringList shown;
    for (int i = 0; i < lines.size(); ++i)
        shown << metrics.elidedText(lines[i], i == 0 || lines[i].contains('/') ? Qt::ElideMiddle : Qt::ElideRight,
                                    Label4->width());
    Label4->setText(shown.join('\n'));
    Label4->setToolTip(lines.join('\n'));
    if (options_.printStatus)
        std::cout << lines.join(" | ").toStdString() << std::endl;
}

bool TForm1::ServiceControls()
{
    QCoreApplication::processEvents();
    return stopRequested_;
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FitOuterSize();
}

// The designed size is the outer one, frame included, and the frame is only
// known once the window is shown.
void TForm1::FitOuterSize()
{
    const QSize frame = frameGeometry().size() - size();
    resize(kOuterSize - frame);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (running_) {
        // The run is ended first; the window closes once its capture is released.
        stopRequested_ = true;
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    event->accept();
    // The view windows keep OpenCV's windows alive, so the last window closing
    // is no sign to quit: closing the control window is.
    QCoreApplication::quit();
}

}  // namespace ostrevim
