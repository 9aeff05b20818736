// The desktop's media controls: the download window's player offered on a
// private session bus, driven with D-Bus client calls as a desktop panel or
// media key daemon would, with real mpv (null audio) playing the simulator's
// files.
#include "download/format.h"
#include "download/frmdownload.h"
#include "platform/dialogs.h"
#include "platform/mpris/mprisservice.h"
#include "support/private_bus.h"
#include "support/sim_fixture.h"
#include "window_fixture.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QSettings>
#include <QTemporaryDir>

using namespace testsupport;
using State = platform::MediaPlayer::State;

namespace {

// The well-known name the first offering window takes; a second window in the same bus adds
// ".instance" and the process id to it, as the test near the end checks.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.sorimba2");
// Root and player interfaces share this one object path, so every call and signal match below uses
// it.
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");

// What the bus tells a listener: every PropertiesChanged of the player
// interface and every Seeked.
class BusListener : public QObject {
    Q_OBJECT
public:
    // One entry per PropertiesChanged of the player interface, in arrival order. Tests store its
    // size as a mark before an action and search only the entries after that mark.
    QList<QVariantMap> changes;
    // Positions carried by Seeked signals, in microseconds, in arrival order.
    QList<qlonglong> seeks;

    // The connection is taken by value, but it refers to the same named connection as the
    // caller's. The results of connect are not checked, so a failed match only shows up as a later
    // wait that times out.
    void listen(QDBusConnection client, const QString &service)
    {
        // PropertiesChanged comes from the Properties interface for every interface on the object;
        // propertiesChanged keeps only the player's.
        client.connect(service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                       this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        client.connect(service, kPath, QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Seeked"), this,
                       SLOT(seeked(qlonglong)));
    }
    // The last announced value of a property, after index from.
    QVariant lastChange(const QString &property, int from = 0) const
    {
        // Walks from the newest entry back to index from, so the most recent announcement wins.
        // For example, with 5 entries and from 3, only indexes 4 and 3 are checked. With no match
        // it returns an invalid QVariant, which reads as an empty string or 0.0, so waits on it
        // keep waiting.
        for (int i = changes.size() - 1; i >= from; --i)
            if (changes[i].contains(property))
                return changes[i].value(property);
        return {};
    }

public slots:
    // The list of invalidated property names is ignored; only values that were sent count.
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player"))
            changes << changed;
    }
    void seeked(qlonglong position) { seeks << position; }
};

// A dictionary read over D-Bus arrives as a QDBusArgument and has to be demarshalled into a map. A
// value that is already a map passes through toMap.
QVariantMap asMap(const QVariant &v)
{
    return v.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(v.value<QDBusArgument>()) : v.toMap();
}

// Anything other than a method return counts as a failure, including an error reply and the
// invalid message given when no reply came.
bool isError(const QDBusMessage &reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

class MprisPlayerTest : public SimFixture {
protected:
    // The private bus is checked before the simulator starts. Separate service and client
    // connections make the client a different peer, as a panel would be. The bus is handed to the
    // window before show, because visibility decides whether the name is registered: the first
    // test shows closing drops the name and showing takes it back.
    void SetUp() override
    {
        ASSERT_TRUE(bus.error().isEmpty()) << bus.error().toStdString();
        SimFixture::SetUp();
        service = bus.connect(QStringLiteral("service"));
        client = bus.connect(QStringLiteral("client"));
        ASSERT_TRUE(service.isConnected() && client.isConnected());
        w = std::make_unique<download::frmDownload>();
        w->setMediaControlBus(service);
        w->show();
        folder.setAutoRemove(true);
    }
    // The window goes first, so its player stops before the simulator that serves its file is torn
    // down.
    void TearDown() override
    {
        w.reset();
        SimFixture::TearDown();
    }
    // A fresh proxy on each call, always reached through the client connection.
    BusObject root() const { return {client, kService, kPath, QStringLiteral("org.mpris.MediaPlayer2")}; }
    BusObject player() const { return {client, kService, kPath, QStringLiteral("org.mpris.MediaPlayer2.Player")}; }
    // Polls PlaybackStatus through waitUntil until it equals status or ms pass; the default wait
    // is 10 s.
    bool statusBecomes(const char *status, int ms = 10000) const
    {
        return waitUntil([&] { return player().get(QStringLiteral("PlaybackStatus")).toString() == QLatin1String(status); }, ms);
    }
    // Position is in microseconds: 20 700 000 becomes 20.7.
    double positionSeconds() const { return player().get(QStringLiteral("Position")).toLongLong() / 1e6; }
    // The time label for a place in the current song.
    QString labelAt(double seconds) const { return download::PositionText(seconds, w->W->currentMedia().duration()); }

    PrivateBus bus;
    // Both connections start empty and unconnected until SetUp opens them on the private bus.
    QDBusConnection service{QString()};
    QDBusConnection client{QString()};
    // Records any message dialog the window would show, so tests can require that none appeared.
    platform::ScopedDialogAnswers answers;
    QTemporaryDir folder;
    std::unique_ptr<download::frmDownload> w;
};

TEST_F(MprisPlayerTest, TheRootObjectNamesTheProgram)
{
    ASSERT_TRUE(client.interface()->isServiceRegistered(kService));
    EXPECT_EQ(root().get(QStringLiteral("Identity")).toString(), QStringLiteral("Sorimba 2"));
    EXPECT_EQ(root().get(QStringLiteral("DesktopEntry")).toString(), QStringLiteral("sorimba2"));
    EXPECT_TRUE(root().get(QStringLiteral("CanRaise")).toBool());
    EXPECT_TRUE(root().get(QStringLiteral("CanQuit")).toBool());
    EXPECT_FALSE(root().get(QStringLiteral("HasTrackList")).toBool());
    EXPECT_FALSE(player().get(QStringLiteral("CanGoNext")).toBool());
    EXPECT_FALSE(player().get(QStringLiteral("CanGoPrevious")).toBool());
    EXPECT_TRUE(player().get(QStringLiteral("CanControl")).toBool());
    EXPECT_EQ(player().get(QStringLiteral("Rate")).toDouble(), 1.0);

    // Raise brings the window up; Quit closes it (it has no main window here).
    w->hide();
    // The window is hidden first so that Raise has something to bring back.
    EXPECT_FALSE(isError(root().call(QStringLiteral("Raise"))));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(isError(root().call(QStringLiteral("Quit"))));
    EXPECT_FALSE(w->isVisible());
    // Closed, the window offers nothing any more; shown again, it does.
    EXPECT_FALSE(client.interface()->isServiceRegistered(kService));
    w->show();
    EXPECT_TRUE(client.interface()->isServiceRegistered(kService));
}

TEST_F(MprisPlayerTest, QuitClosesTheWindowThatOwnsThePlayer)
{
    // In the program the download window belongs to the main window, whose
    // closing ends the program.
    QWidget owner;
    owner.show();
    // The fixture's window is closed so it gives up the name and the child can take kService;
    // otherwise root() would reach the old window.
    w->close();
    // Owned by owner through Qt parenting and deleted with it at the end of the test.
    auto *child = new download::frmDownload(&owner);
    child->setMediaControlBus(service);
    child->show();
    ASSERT_TRUE(child->mediaControls()->offered());
    EXPECT_FALSE(isError(root().call(QStringLiteral("Quit"))));
    // Quit closes the top-level owner, not just the child that answers on the bus.
    EXPECT_FALSE(owner.isVisible());
}

TEST_F(MprisPlayerTest, CommandsWithoutMediaDoNothingAndAnswerWithoutError)
{
    EXPECT_EQ(player().get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    EXPECT_FALSE(player().get(QStringLiteral("CanPlay")).toBool());
    EXPECT_FALSE(player().get(QStringLiteral("CanSeek")).toBool());
    const QVariantMap metadata = asMap(player().get(QStringLiteral("Metadata")));
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));

    // Kept to prove that no command below wrote to the status line.
    const QString statusBefore = w->capSt->caption();
    // Each method with arguments of its D-Bus types: Seek takes a signed offset in microseconds (5
    // s here), and SetPosition takes a track path and a position. OpenUri names a local file, and
    // nothing may load from it.
    const QList<std::pair<const char *, QVariantList>> calls = {
        {"Play", {}},
        {"Pause", {}},
        {"PlayPause", {}},
        {"Stop", {}},
        {"Next", {}},
        {"Previous", {}},
        {"Seek", {qlonglong(5'000'000)}},
        {"SetPosition", {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/sorimba2/track/1"))), qlonglong(0)}},
        {"OpenUri", {QStringLiteral("file:///etc/passwd")}},
    };
    for (const auto &[method, args] : calls) {
        // Each reply is checked on its own, and a failure names the method and its error.
        const QDBusMessage reply = player().call(QString::fromLatin1(method), args);
        EXPECT_FALSE(isError(reply)) << method << ": " << reply.errorMessage().toStdString();
    }
    // After every command the player is still Ready with no URL, so no command started or loaded
    // anything.
    EXPECT_EQ(w->W->state(), State::Ready);
    EXPECT_TRUE(w->W->URL().isEmpty());
    EXPECT_EQ(w->capSt->caption(), statusBefore);
    EXPECT_TRUE(answers.messages().isEmpty());
}

TEST_F(MprisPlayerTest, PlayPauseStopSeekAndVolumeFromTheBus)
{
    BusListener listener;
    listener.listen(client, kService);
    // A 30 s tone from the simulator, which starts playing once readyDown finishes.
    readyDown(*w, portal.baseUrl() + "/files/tone30s-32k.mp3"); // 30 s
    ASSERT_TRUE(statusBecomes("Playing")) << w->W->status().toStdString();
    EXPECT_TRUE(waitUntil([&] { return listener.lastChange("PlaybackStatus").toString() == "Playing"; }));
    // Seeking is waited for separately, as a Playing status alone is not taken to mean seeking is
    // offered.
    ASSERT_TRUE(waitUntil([&] { return player().get(QStringLiteral("CanSeek")).toBool(); }));

    const QVariantMap metadata = asMap(player().get(QStringLiteral("Metadata")));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("tone30s-32k.mp3"));
    // mpris:length is in microseconds; about 30.07 s is expected, within half a second.
    EXPECT_NEAR(metadata.value(QStringLiteral("mpris:length")).toLongLong() / 1e6, 30.07, 0.5);
    const QString trackId = metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    EXPECT_TRUE(trackId.startsWith(QLatin1String("/sorimba2/track/"))) << trackId.toStdString();

    // Pause: the status on the bus, in its signal and in the window.
    int mark = listener.changes.size();
    // The mark was taken first, so the earlier Playing announcement cannot satisfy the wait on
    // Paused.
    ASSERT_FALSE(isError(player().call(QStringLiteral("Pause"))));
    ASSERT_TRUE(statusBecomes("Paused"));
    EXPECT_TRUE(waitUntil([&] { return listener.lastChange("PlaybackStatus", mark).toString() == "Paused"; }));
    // The window's paused caption in the status line.
    EXPECT_EQ(w->capSt->caption(), QStringLiteral("일시 정지"));

    // SetPosition, then Seek: Position, the Seeked signal and the label follow.
    // (A paused seek lands a few audio frames before its target.)
    ASSERT_FALSE(isError(player().call(QStringLiteral("SetPosition"),
                                       {QVariant::fromValue(QDBusObjectPath(trackId)), qlonglong(20'700'000)})));
    // SetPosition takes effect only with the current track id: 20 700 000 µs is 20.7 s. The Seeked
    // signal and Position both report it within 0.5 s.
    EXPECT_TRUE(waitUntil([&] { return !listener.seeks.isEmpty(); })) << "no Seeked signal";
    EXPECT_NEAR(positionSeconds(), 20.7, 0.5);
    EXPECT_NEAR(listener.seeks.last() / 1e6, 20.7, 0.5);
    // The label must match the position the bus reports, which shows that the window redrew after
    // the seek.
    EXPECT_TRUE(waitUntil([&] { return w->cpaTime->caption() == labelAt(positionSeconds()); }))
        << w->cpaTime->caption().toStdString();
    // 20.7 s shows as 00:20, followed by the song length.
    EXPECT_TRUE(w->cpaTime->caption().startsWith("00:20 / ")) << w->cpaTime->caption().toStdString();
    const double before = positionSeconds();
    // Seek is relative: minus 10 000 000 µs moves back 10 s, for example from about 20.7 to about
    // 10.7.
    ASSERT_FALSE(isError(player().call(QStringLiteral("Seek"), {qlonglong(-10'000'000)})));
    EXPECT_TRUE(waitUntil([&] { return listener.seeks.size() >= 2; }));
    EXPECT_NEAR(listener.seeks.last() / 1e6, before - 10, 0.5);
    EXPECT_NEAR(positionSeconds(), before - 10, 0.5);
    EXPECT_TRUE(waitUntil([&] { return w->cpaTime->caption() == labelAt(positionSeconds()); }))
        << w->cpaTime->caption().toStdString();
    // Taken once the label has caught up; paused playback keeps it fixed for the checks below.
    const double settled = positionSeconds();
    // A stale track id or a place past the end moves nothing.
    const int seeks = listener.seeks.size();
    // Track 999 is not the current id, so this SetPosition is ignored. Its reply is not checked.
    player().call(QStringLiteral("SetPosition"),
                  {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/sorimba2/track/999"))), qlonglong(2'000'000)});
    // Ten seconds plus 60 would pass the 30 s end, so this forward seek is ignored as well.
    player().call(QStringLiteral("Seek"), {qlonglong(60'000'000)});
    // Exact equality holds only because playback is paused and nothing moved.
    EXPECT_EQ(positionSeconds(), settled);
    EXPECT_EQ(listener.seeks.size(), seeks);

    // Volume: set, read back, announced, shown and kept for the next start.
    mark = listener.changes.size();
    // The bus uses 0.0–1.0 and the window keeps a percentage: 0.35 becomes 35. The value is also
    // announced, shown in the status line and stored under Setting/Volume.
    ASSERT_FALSE(isError(player().set(QStringLiteral("Volume"), 0.35)));
    EXPECT_DOUBLE_EQ(player().get(QStringLiteral("Volume")).toDouble(), 0.35);
    EXPECT_EQ(w->W->settings().volume(), 35);
    EXPECT_TRUE(waitUntil([&] { return listener.lastChange("Volume", mark).toDouble() == 0.35; }));
    EXPECT_EQ(w->capSt->caption(), QStringLiteral("음량 35%"));
    // Read straight from the native user settings, so the stored value is the one a next start
    // would load.
    EXPECT_EQ(QSettings(QSettings::NativeFormat, QSettings::UserScope, "Sorimba2", "Sorimba2").value("Setting/Volume").toInt(), 35);
    player().set(QStringLiteral("Volume"), 7.0); // beyond the range: clamped
    EXPECT_DOUBLE_EQ(player().get(QStringLiteral("Volume")).toDouble(), 1.0);
    // Below the range the value is clamped to 0.0.
    player().set(QStringLiteral("Volume"), -1.0);
    EXPECT_DOUBLE_EQ(player().get(QStringLiteral("Volume")).toDouble(), 0.0);
    // Muted (the M key), it reads silent; a level set from the bus is heard again.
    player().set(QStringLiteral("Volume"), 0.5);
    // Muting through the window's settings makes the bus report 0.0.
    w->W->settings().setMute(true);
    EXPECT_DOUBLE_EQ(player().get(QStringLiteral("Volume")).toDouble(), 0.0);
    // A level set from the bus unmutes and is stored as a percentage: 0.6 becomes 60.
    player().set(QStringLiteral("Volume"), 0.6);
    EXPECT_FALSE(w->W->settings().mute());
    EXPECT_EQ(w->W->settings().volume(), 60);

    // PlayPause, Stop and Play.
    ASSERT_FALSE(isError(player().call(QStringLiteral("PlayPause"))));
    // PlayPause from the paused state resumes playback.
    EXPECT_TRUE(statusBecomes("Playing"));
    ASSERT_FALSE(isError(player().call(QStringLiteral("Stop"))));
    EXPECT_TRUE(statusBecomes("Stopped"));
    // After Stop the label returns to zero over the 30 s length.
    EXPECT_TRUE(waitUntil([&] { return w->cpaTime->caption() == "00:00 / 00:30"; })) << w->cpaTime->caption().toStdString();
    // Stopped, seeking is withdrawn while playing remains possible.
    EXPECT_FALSE(player().get(QStringLiteral("CanSeek")).toBool());
    EXPECT_TRUE(player().get(QStringLiteral("CanPlay")).toBool());
    ASSERT_FALSE(isError(player().call(QStringLiteral("Play"))));
    EXPECT_TRUE(statusBecomes("Playing"));

    // A new song: new metadata, announced.
    mark = listener.changes.size();
    // A second, 3 s tone replaces the playing one; the mark above keeps the first song's
    // announcements out of the search.
    readyDown(*w, portal.baseUrl() + "/files/tone3s-128k.mp3");
    // Re-reads Metadata on each call instead of keeping one snapshot.
    const auto newMetadata = [&] { return asMap(player().get(QStringLiteral("Metadata"))); };
    EXPECT_TRUE(waitUntil([&] { return newMetadata().value(QStringLiteral("mpris:length")).toLongLong() > 0; }, 10000));
    EXPECT_EQ(newMetadata().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("tone3s-128k.mp3"));
    EXPECT_NEAR(newMetadata().value(QStringLiteral("mpris:length")).toLongLong() / 1e6, 3.03, 0.5);
    // The new song gets a track id other than the first one's.
    EXPECT_NE(newMetadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(), trackId);
    EXPECT_TRUE(waitUntil([&] {
        return asMap(listener.lastChange("Metadata", mark)).value(QStringLiteral("xesam:title")).toString()
               == QStringLiteral("tone3s-128k.mp3");
    }));
}

TEST_F(MprisPlayerTest, ASecondInstanceKeepsOffTheFirstsName)
{
    // The unique connection name that holds kService now, compared again after the second window
    // registers.
    const QString firstOwner = client.interface()->serviceOwner(kService);
    ASSERT_FALSE(firstOwner.isEmpty());
    QDBusConnection secondConnection = bus.connect(QStringLiteral("second"));
    // Runs in the same process on its own connection, so it shares the process id used in its
    // name.
    download::frmDownload second;
    second.setMediaControlBus(secondConnection);
    second.show();
    // The MPRIS way for a second instance: the name with ".instance<pid>".
    const QString instance = kService + ".instance" + QString::number(QCoreApplication::applicationPid());
    EXPECT_EQ(second.mediaControls()->serviceName(), instance);
    EXPECT_TRUE(client.interface()->isServiceRegistered(instance));
    // The first window keeps kService; the second does not take it over.
    EXPECT_EQ(client.interface()->serviceOwner(kService).value(), firstOwner);

    // Each answers for its own window.
    readyDown(second, portal.baseUrl() + "/files/tone30s-32k.mp3");
    BusObject secondPlayer(client, instance, kPath, QStringLiteral("org.mpris.MediaPlayer2.Player"));
    EXPECT_TRUE(waitUntil([&] { return secondPlayer.get(QStringLiteral("PlaybackStatus")).toString() == "Playing"; }, 10000));
    // The first window loaded nothing, so it still reports Stopped while the second plays.
    EXPECT_EQ(player().get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    second.close();
}

// Without a session bus the window plays and says nothing of the bus.
TEST(MprisWithoutBus, TheWindowStillPlaysAndNothingIsReported)
{
    // This test has no fixture, so it starts its own simulator.
    portalsim::Portal portal;
    ASSERT_TRUE(portal.start());
    platform::ScopedDialogAnswers answers;
    // Static because the message handler is a captureless lambda converted to a function pointer
    // and cannot capture. Cleared so repeated runs start empty.
    static QStringList warnings;
    warnings.clear();
    // Keeps every message of warning level or above. The previous handler is saved so it can be
    // put back.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            warnings << text;
    });
    {
        download::frmDownload w;
        // A connection name that was never opened gives an unconnected connection, standing for a
        // desktop without a session bus.
        w.setMediaControlBus(QDBusConnection(QStringLiteral("no-such-connection")));
        w.show();
        EXPECT_FALSE(w.mediaControls()->offered());
        readyDown(w, portal.baseUrl() + "/files/tone30s-32k.mp3");
        EXPECT_TRUE(waitUntil([&] { return w.W->state() == State::Playing; }, 10000)) << w.W->status().toStdString();
        EXPECT_EQ(w.capSt->caption(), QStringLiteral("재생 중"));
        // The window is closed and destroyed inside this scope, so messages it logs while shutting
        // down are still caught.
        w.close();
    }
    // Restored before the checks, so later tests log normally even if these checks fail.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(answers.messages().isEmpty());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace

#include "mpris_player_test.moc"
