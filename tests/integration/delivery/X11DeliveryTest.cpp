// Delivery into real X11 clients under the test display: a Qt text field in this process and an
// xterm, with keys injected through XTest.
#include "control/PasteManager.h"
#include "fakes/FakeClock.h"
#include "integration/x11/XKeyHarness.h"
#include "platform/x11/X11DeliveryPlatform.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"
#include "support/XtermCapture.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>
#include <QWidget>

#include <gmock/gmock.h>

#include <X11/keysym.h>

#include <memory>
#include <utility>

using namespace std::chrono_literals;
using namespace parlino;
using parlino::testing::awaitBlocking;
using parlino::testing::FakeClock;
using parlino::testing::finishOnFakeClock;
using parlino::testing::KeyInjector;
using parlino::testing::LogCapture;
using parlino::testing::waitUntil;
using parlino::testing::XtermCapture;
using parlino::x11::X11DeliveryPlatform;
using ::testing::Contains;
using ::testing::Not;

namespace {

const QString sample = QStringLiteral("Grüße 😀 123 naïve");
constexpr const char* pasteCategory = "com.parlino.app.Paste";

bool focusWindow(WId window) {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                              QString::number(window)}) == 0;
}

// Holds a key down through XTest as the user would; lets it go at the latest when destroyed.
class HeldKey {
public:
    explicit HeldKey(unsigned long keysym)
        : m_keysym(keysym) {
        m_keys.press(keysym);
    }
    ~HeldKey() { release(); }
    void release() {
        if (std::exchange(m_held, false))
            m_keys.release(m_keysym);
    }

private:
    KeyInjector m_keys;
    unsigned long m_keysym;
    bool m_held = true;
};

// Records the key presses that reach the field.
class KeyPressRecorder : public QObject {
public:
    struct Press {
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    std::vector<Press> presses;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            presses.push_back({key->key(), key->modifiers()});
        }
        return QObject::eventFilter(watched, event);
    }
};

class X11Delivery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "the test display is missing";
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        layout->addWidget(field);
        field->installEventFilter(&recorder);
        window.resize(400, 80);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.isVisible(); }));
        ASSERT_TRUE(focusWindow(window.winId()));
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); })) << "the field got no focus";
    }

    void runToEnd(FakeClock& clock, QCoro::Task<>& task) {
        ASSERT_TRUE(finishOnFakeClock(clock, task)) << "the delivery did not finish";
    }

    void expectFieldShows(const QString& text) {
        EXPECT_TRUE(waitUntil([&] { return field->text() == text; }))
            << "the field shows \"" << field->text().toStdString() << "\"";
    }

    LogCapture log;
    X11DeliveryPlatform platform;
    KeyPressRecorder recorder;
    QWidget window;
    QLineEdit* field = nullptr;
};

TEST_F(X11Delivery, TextArrivesExactlyByPasteAndByTyping) {
    PasteManager manager(platform);
    for (PasteMode mode : {PasteMode::cmdV, PasteMode::typeText}) {
        SCOPED_TRACE(rawValue(mode).toStdString());
        field->clear();
        awaitBlocking(manager.pasteText(sample, mode));
        expectFieldShows(sample);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), sample);
    }
}

TEST_F(X11Delivery, TwoDeliveriesInQuickSuccessionArriveWholeAndInOrder) {
    PasteManager manager(platform);
    const std::pair<PasteMode, PasteMode> pairs[] = {{PasteMode::cmdV, PasteMode::cmdV},
                                                     {PasteMode::typeText, PasteMode::typeText},
                                                     {PasteMode::typeText, PasteMode::cmdV},
                                                     {PasteMode::cmdV, PasteMode::typeText}};
    for (const auto& [firstMode, secondMode] : pairs) {
        SCOPED_TRACE(rawValue(firstMode).toStdString() + " then " +
                     rawValue(secondMode).toStdString());
        field->clear();
        auto first = manager.pasteText(QStringLiteral("Erste Zeile, "), firstMode);
        auto second = manager.pasteText(QStringLiteral("zweite Zeile ✓"), secondMode);
        awaitBlocking(second);
        expectFieldShows(QStringLiteral("Erste Zeile, zweite Zeile ✓"));
    }
}

TEST_F(X11Delivery, AnEmptyTextChangesNothing) {
    PasteManager manager(platform);
    ASSERT_TRUE(manager.copyText(QStringLiteral("earlier")));
    for (PasteMode mode : allPasteModes)
        awaitBlocking(manager.pasteText(QString(), mode));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("earlier"));
    // Deliveries keep their order: once the marker shows, anything the empty deliveries had
    // sent would have arrived before it.
    awaitBlocking(manager.pasteText(QStringLiteral("|"), PasteMode::typeText));
    expectFieldShows(QStringLiteral("|"));
}

TEST_F(X11Delivery, WaitsForAHeldAltKeyToBeReleased) {
    FakeClock clock;
    PasteManager manager(platform, clock);
    HeldKey alt(XK_Alt_L);
    auto task = manager.pasteText(sample, PasteMode::cmdV);
    clock.advance(500ms);
    EXPECT_THAT(log.messages(pasteCategory), Not(Contains("Ctrl+V simulated")));

    alt.release();
    clock.advance(20ms);
    EXPECT_THAT(log.messages(pasteCategory), Contains("Ctrl+V simulated"));
    runToEnd(clock, task);
    expectFieldShows(sample);
    ASSERT_FALSE(recorder.presses.empty());
    EXPECT_EQ(recorder.presses.back().key, Qt::Key_V);
    EXPECT_EQ(recorder.presses.back().modifiers, Qt::ControlModifier);
}

TEST_F(X11Delivery, PastesAnywayWhenAltStaysHeldForOneSecond) {
    FakeClock clock;
    PasteManager manager(platform, clock);
    auto alt = std::make_unique<HeldKey>(XK_Alt_L);
    auto task = manager.pasteText(sample, PasteMode::cmdV);
    clock.advance(980ms);
    EXPECT_THAT(log.messages(pasteCategory), Not(Contains("Ctrl+V simulated")));
    clock.advance(20ms);
    EXPECT_THAT(log.messages(pasteCategory),
                Contains("Paste hotkey modifiers remained held for 1s; delivering anyway"));
    EXPECT_THAT(log.messages(pasteCategory), Contains("Ctrl+V simulated"));
    runToEnd(clock, task);
    alt.reset();

    // The keystroke reached the field with Alt still down.
    auto marker = manager.pasteText(QStringLiteral("|"), PasteMode::typeText);
    runToEnd(clock, marker);
    ASSERT_TRUE(waitUntil([&] { return field->text().endsWith(QLatin1Char('|')); }));
    const bool ctrlAltV =
        std::any_of(recorder.presses.begin(), recorder.presses.end(), [](const auto& press) {
            return press.key == Qt::Key_V &&
                   press.modifiers == (Qt::ControlModifier | Qt::AltModifier);
        });
    EXPECT_TRUE(ctrlAltV);
}

TEST_F(X11Delivery, XtermGetsTheTextByItsPasteKeystroke) {
    XtermCapture xterm;
    ASSERT_TRUE(xterm.start()) << "xterm did not start";
    ASSERT_TRUE(xterm.focus());
    EXPECT_EQ(platform.focusedWindowClass(),
              (WindowClass{QStringLiteral("xterm"), QStringLiteral("XTerm")}));

    PasteManager manager(platform);
    awaitBlocking(manager.pasteText(sample, PasteMode::automatic));
    EXPECT_EQ(QString::fromUtf8(xterm.waitForBytes(sample.toUtf8().size())), sample);
    EXPECT_THAT(log.messages(pasteCategory), Contains("Shift+Insert simulated"));
}

// A polished text may hold line breaks. Typed, each would be Return: in a remote desktop whose
// remote window is a terminal, Return runs the line before it as a command.
const QString twoLines = QStringLiteral("Hello there.\necho X");
const QString oneLine = QStringLiteral("Hello there. echo X");

TEST_F(X11Delivery, ARemoteDesktopViewerGetsLineBreaksTypedAsSpaces) {
    // A viewer's window class; the terminal shows what the remote side would receive.
    XtermCapture viewer;
    ASSERT_TRUE(viewer.start({QStringLiteral("-name"), QStringLiteral("vncviewer"),
                              QStringLiteral("-class"), QStringLiteral("Vncviewer")}))
        << "xterm did not start";
    ASSERT_TRUE(viewer.focus());
    PasteManager manager(platform);
    awaitBlocking(manager.pasteText(twoLines, PasteMode::automatic));
    EXPECT_THAT(log.messages(pasteCategory), Contains("Using type-text mode for paste"));
    EXPECT_EQ(QString::fromUtf8(viewer.waitForBytes(oneLine.size())), oneLine);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), twoLines);

    // Nothing followed the line: a marker typed now arrives right after it.
    awaitBlocking(manager.pasteText(QStringLiteral("|"), PasteMode::typeText));
    EXPECT_EQ(QString::fromUtf8(viewer.waitForBytes(oneLine.size() + 1)),
              oneLine + QLatin1Char('|'));
}

TEST_F(X11Delivery, TheTypingMethodTypesLineBreaksAsSpaces) {
    PasteManager manager(platform);
    awaitBlocking(manager.pasteText(twoLines, PasteMode::typeText));
    expectFieldShows(oneLine);
    const bool returnPressed =
        std::any_of(recorder.presses.begin(), recorder.presses.end(), [](const auto& press) {
            return press.key == Qt::Key_Return || press.key == Qt::Key_Enter;
        });
    EXPECT_FALSE(returnPressed);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), twoLines);
}

} // namespace
