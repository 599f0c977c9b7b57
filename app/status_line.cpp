/*
 * Builds the Spanish lines shown before, during and after a run, and when a source or recording
 * fails. The functions hold no state between calls: the first line carries the main fact and the
 * second, where there is one, the detail. MarkerStatus and EndStatus share SlotsLine, so the
 * markers read the same before and after a run.
 */
#include "status_line.h"

#include "frame_format.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace ostrevim {
namespace {

int UsableSlots(const MarkerSet& set)
{
    int usable = 0;
    // Each comparison adds 0 or 1, so a slot counts only when it has both its pattern and its
    // replacement.
    for (const MarkerSlot& slot : set.slots)
        usable += !slot.pattern.empty() && !slot.replacement.empty();
    return usable;
}

QString SlotsLine(const MarkerSet& set)
{
    // The moving and failed parts are added only when there are some: five usable slots of six and
    // one bad file give "5 de 6 marcadores utilizables; fallan: x.bmp".
    QString line = QString("%1 de %2 marcadores utilizables").arg(UsableSlots(set)).arg(set.SlotCount());
    QStringList moving;
    // Slots are numbered from 1 for the user, while the container counts from 0.
    for (int n = 1; n <= set.SlotCount(); ++n)
        if (const auto& clip = set.slots[n - 1].clip)
            moving << QString("%1 (%2)").arg(n).arg(QString::fromStdString(clip->kind));
    if (!moving.isEmpty())
        line += "; se mueven: " + moving.join(", ");
    QStringList files;
    for (const LoadProblem& problem : set.problems)
        files << QFileInfo(QString::fromStdString(problem.file)).fileName();
    if (!files.isEmpty())
        line += "; fallan: " + files.join(", ");
    return line;
}

QString FileName(const QString& path) { return QFileInfo(path).fileName(); }

QString Frames(int count) { return count == 1 ? QString("1 fotograma") : QString("%1 fotogramas").arg(count); }

}  // namespace

QStringList MarkerStatus(const MarkerSet& set, const QString& folder)
{
    return {"Marcadores: " + folder, SlotsLine(set)};
}

QStringList RunStatus(const RunProgress& progress, double framesPerSecond, const std::vector<int>& matchedSlots,
                      const std::vector<int>& trackedSlots, const QString& recording)
{
    // A frame count of zero or less leaves out the total, and a rate of zero or less leaves out
    // the rate. Frame 12 of 300 at 24.93 gives "Fotograma 12 de 300 · 24,9 fps", with the Spanish
    // decimal comma.
    QString first = QString("Fotograma %1").arg(progress.framesProcessed);
    if (progress.frameCount > 0)
        first += QString(" de %1").arg(progress.frameCount);
    if (framesPerSecond > 0.0)
        first += " · " + QLocale(QLocale::Spanish).toString(framesPerSecond, 'f', 1) + " fps";
    if (!recording.isEmpty())
        first += " · Grabando: " + FileName(recording);
    QStringList slots, held;
    for (int slot : matchedSlots)
        slots << QString::number(slot);
    // A slot both matched and tracked is listed as matched only. Matched 1 and 3 with tracked 1, 3
    // and 4 give "1, 3 (4 seguido)"; tracked 2 and 5 alone give "2, 5 seguidos".
    for (int slot : trackedSlots)
        if (std::find(matchedSlots.begin(), matchedSlots.end(), slot) == matchedSlots.end())
            held << QString::number(slot);
    QString markers = slots.join(", ");
    if (!held.isEmpty()) {
        const QString followed = held.join(", ") + (held.size() == 1 ? " seguido" : " seguidos");
        markers = markers.isEmpty() ? followed : markers + " (" + followed + ")";
    }
    return {first, "Marcadores en la imagen: " + (markers.isEmpty() ? QString("ninguno") : markers)};
}

QStringList EndStatus(const RunProgress& progress, RunEnd end, const MarkerSet& set, const QString& recording)
{
    QString how;
    // An end that is neither a stop nor an oversized frame means the source ran out, which is
    // worded differently for a camera and a video.
    if (end == RunEnd::Stopped)
        how = "Detenido";
    else if (end == RunEnd::FrameTooLarge)
        how = QString("Imagen demasiado grande, %1 x %2 píxeles (como mucho %3 por lado)")
                  .arg(progress.refusedSize.width)
                  .arg(progress.refusedSize.height)
                  .arg(kMaxFrameSide);
    else
        how = progress.camera ? "La cámara dejó de dar imágenes" : "Fin del vídeo";
    const QString first = how + ": " + Frames(progress.framesProcessed);
    // The recording's path takes the place of the marker summary, which keeps the status at two
    // lines.
    if (!recording.isEmpty())
        return {first, "Grabación: " + QDir::toNativeSeparators(QFileInfo(recording).absoluteFilePath())};
    return {first, SlotsLine(set)};
}

QStringList SourceFailedStatus(const QString& source, const QString& reason, bool camera)
{
    // A camera's device path already says where it is, so it needs no folder line.
    if (camera)
        return {source + ": " + reason};
    const QFileInfo file(source);
    return {file.fileName() + ": " + reason, "Carpeta: " + QDir::toNativeSeparators(file.absolutePath())};
}

QStringList RecordingFailedStatus(const QString& file, const QString& reason)
{
    return {QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()) + ": " + reason,
            "Sin grabación: la captura se ha detenido"};
}

}  // namespace ostrevim
