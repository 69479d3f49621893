#pragma once
// The rules of the main window's timer work that need no window: the key an alert shows
// under, the blink of the alert indicator, the window title, and the two sounds.
#include <QString>
#include <memory>
#include <string>

class CSoundPlayer;

// The key of an alert in the alert box: the text up to its first blank ("C1038 ..." is
// keyed "C1038"); "nothing" when the text has no blank or begins with one.
std::string AlertBoxKey(const std::string& text);

// The window title: "Kelvara Runtime" in the runtime layout, else "Kelvara - ", the
// document's title and " *" while it has unsaved changes.
QString FrameTitle(bool runtime, const QString& documentTitle, bool modified);

// The style of a status-bar indicator ("ALERT", "SAFE"): red while it applies, grey while
// it does not, so the word never reads as raised when it is not.
QString StatusIndicatorStyle(bool on);

// The blink of the alert indicator: red for the first quarter second of every half second,
// for six seconds from the first alert it sees; later alerts in those six seconds do not
// start them again.
class CAlertBlink {
public:
    static constexpr double kSeconds = 6;
    enum class EStep { idle, on, off, over };

    // One tick at `now` (clock seconds), with the alert-pending flag as it stands.
    EStep Step(bool alertPending, double now);
    bool IsBlinking() const { return m_start != 0; }

private:
    double m_start = 0; // 0 while not blinking
};

// The alarm sound and the one-shot sound, each on a player of its own, made on the first
// tick. Each tick applies the program-wide requests: the alarm sound loops while it is
// set (a file that does not open is tried again every tick) and stops when cleared or
// replaced; the one-shot request is taken whole, stopping what plays and starting the
// new file once (a file that does not open is dropped).
class CFrameSounds {
public:
    CFrameSounds();
    ~CFrameSounds();
    void Apply();

    CSoundPlayer* AlarmPlayer() const { return m_alarm.get(); }
    CSoundPlayer* OncePlayer() const { return m_once.get(); }

private:
    std::shared_ptr<CSoundPlayer> m_alarm, m_once;
    std::string m_alarmFile; // the file the alarm player plays
};
