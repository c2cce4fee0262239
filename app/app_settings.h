#pragma once
// Settings kept between runs: the five values of the sections "Remote" and
// "Options", the response graph's views ("Options", editing/display_options.h)
// and the list of the four most recently used documents. They
// live under the company key "ZEV Electronics Applications", program
// "Korveler" (or where controls/program_settings.h says); tests hand in a
// settings file of their own instead. The main window's place is kept
// beside them ("Options"/"Window Placement").
#include "editing/display_options.h"

#include <QString>
#include <QStringList>

class QSettings;
class SerialLink;

constexpr int kRecentFileCount = 4;

// The preferences the application owns and hands to the windows that show
// them; the link keeps its own (connection type, port, speed).
struct ProgramSettings {
    int splitPos = 180; // width of the tree pane in pixels ("Split Pos")
    DisplayOptions display;
};

// Reads the five values and the views, with their defaults where a value is
// missing: the connection type, port and speed into link, the others into
// prefs; the link starts at the stored speed.
void ReadProgramSettings(QSettings& settings, SerialLink& link, ProgramSettings& prefs);
// Writes the five values and the views back, the link's from link.
void WriteProgramSettings(QSettings& settings, const SerialLink& link, const ProgramSettings& prefs);
// Writes the response graph's views alone, as soon as the user switched one.
void WriteGraphViews(QSettings& settings, const GraphViews& views);

// The recent-file list ("Recent File List"/"File1".."File4"), newest first.
class CRecentFileList {
public:
    void Read(QSettings& settings);
    void Write(QSettings& settings) const;
    // Puts path first, dropping an older entry of the same path and the oldest beyond four.
    void Add(const QString& path);
    void Remove(const QString& path);
    const QStringList& Entries() const { return m_entries; }

private:
    QStringList m_entries;
};
