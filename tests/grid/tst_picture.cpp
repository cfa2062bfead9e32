// The picture window: zoom, import with its size rule, save in the picture's own format, the
// camera export through a fake camera, and the grid window's picture cell storing the choice.
#include "core/Globals.h"
#include "core/SystemTables.h"
#include "grid/AnimationPlayer.h"
#include "grid/FileChoice.h"
#include "grid/GridInstall.h"
#include "grid/dbgrid.h"
#include "grid/picture.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/SqlDialect.h"
#include "platform/ui/DataGrid.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/TestSupport.h"
#include "support/UserFixture.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QScrollArea>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

using TestDb::exec;

namespace {

// Encodes in memory, so a test can compare exact bytes and lengths without touching the disk. A
// quality of -1 leaves the choice to Qt's default for the format.
QByteArray encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// The pixels depend only on x and y, so two calls with the same size give identical images and
// their encoded sizes can be compared. At (3, 2), for instance, red is 21, green 26 and blue (3 ^
// 2) * 3 = 3.
QImage sample(int w = 400, int h = 300)
{
    QImage img(w, h, QImage::Format_RGB32);
    // Not one colour: a quality setting must show in the file's size.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, ((x ^ y) * 3) % 256));
    return img;
}

// True only when the file opened and took the whole array. The QFile closes on return, so the
// bytes are flushed before a picture window reads them.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A camera with a fixed frame, or one that cannot start, or one that fails after starting.
struct FakeCamera : CameraCapture {
    // NoDevice makes start() return false. FailsLater starts and reports true like Works, but its
    // currentFrame() then hands back a null image.
    enum Mode { Works, NoDevice, FailsLater };
    Mode mode;
    // Not owned and may be null. The factory gives the camera away, so this flag is how a test
    // learns that stop() was called; it has to outlive the camera.
    bool *stopped;
    bool running = false;
    FakeCamera(Mode m, bool *s) : mode(m), stopped(s) {}
    // With a parent the preview label becomes its child and is freed with it. With NoDevice no
    // label is made, so a failed start leaves nothing on the window.
    bool start(QWidget *parent, const QRect &rect) override
    {
        running = mode != NoDevice;
        if (running && parent) {
            // The preview, as the real camera shows it over the image's place.
            auto *view = new QLabel(parent);
            view->setGeometry(rect);
            view->setScaledContents(true);
            view->setPixmap(QPixmap::fromImage(sample(160, 120)));
            view->show();
        }
        return running;
    }
    // A frame exists only between start() and stop(), and only in Works mode. The null image is
    // the sole sign of failure, since the interface has no error to return.
    QImage currentFrame() const override
    {
        return running && mode == Works ? sample(160, 120) : QImage();
    }
    void stop() override
    {
        running = false;
        if (stopped)
            *stopped = true;
    }
};

// Looks the button up by object name and returns null when there is none. Callers use the result
// at once, so a renamed button crashes the test instead of failing a check.
QToolButton *button(TfrmPicture &w, const char *name)
{
    return w.findChild<QToolButton *>(QLatin1String(name));
}

} // namespace

// Qt Test runs init() before and cleanup() after each private slot, and once per row for a slot
// with a matching _data function. Each run therefore starts with a new environment and empty
// hooks.
class TestPicture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        SetOpenFileHook({});
        SetCameraFactory({});
    }
    // Runs after a failed test too. The hooks go first because a stored closure may refer to
    // locals of the test that has just ended, such as the stopped flag in cameraExport().
    void cleanup()
    {
        SetOpenFileHook({});
        SetCameraFactory({});
        m_env.reset();
    }

    void emptyFieldShowsTheEmptyArea()
    {
        TfrmPicture w;
        w.setPicture({});
        w.resize(1000, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("图片"));
        QCOMPARE(w.imageSize(), QSize(640, 480));
        // The viewport is measured after the window is exposed, when its layout has settled. In a
        // viewport of 980 x 700 the 640 x 480 area would sit at (170, 110); the qMax keeps an area
        // larger than the viewport at 0 and not at a negative position.
        const QSize area = w.findChild<QScrollArea *>(QStringLiteral("ScrollBox1"))
                               ->viewport()->size();
        QCOMPARE(w.imagePos(), QPoint(qMax(0, (area.width() - 640) / 2),
                                      qMax(0, (area.height() - 480) / 2)));
        QVERIFY(!button(w, "btnExport")->isEnabled());
        QCOMPARE(button(w, "btnExport")->toolTip(), QStringLiteral("导出视频图片"));
    }

    // A typed rate is a percentage of the picture itself, while the buttons change the shown size
    // by 10 pixels a side: 50 gives 200 x 150, one step in 210 x 160, two steps out 190 x 140.
    void zoom()
    {
        TfrmPicture w;
        w.setPicture(encode(sample(400, 300), "PNG"));
        w.resize(1200, 900);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.imageSize(), QSize(400, 300));
        w.ZoomRateChange(QStringLiteral("50"));
        QCOMPARE(w.imageSize(), QSize(200, 150));
        const QSize area = w.findChild<QScrollArea *>(QStringLiteral("ScrollBox1"))
                               ->viewport()->size();
        QCOMPARE(w.imagePos(), QPoint((area.width() - 200) / 2, (area.height() - 150) / 2));
        w.btnZoomInClick();
        QCOMPARE(w.imageSize(), QSize(210, 160));
        w.btnZoomOutClick();
        w.btnZoomOutClick();
        QCOMPARE(w.imageSize(), QSize(190, 140));
        // A rate that is no number is ignored and the size stays. The 200 that follows gives 800 x
        // 600 and not 380 x 280, so the rate is taken from the original 400 x 300 and not from the
        // current size.
        w.ZoomRateChange(QStringLiteral("abc"));
        QCOMPARE(w.imageSize(), QSize(190, 140));
        w.ZoomRateChange(QStringLiteral("200"));
        QCOMPARE(w.imageSize(), QSize(800, 600));
    }

    void importSizeRule_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        // The two sizes lie on either side of 101 * 1024 = 103424 bytes. 103423 is 100 * 1024 +
        // 1023 and must still pass, so the limit counts whole kilobytes and drops the remainder.
        QTest::newRow("100 KB and 1023 bytes") << 103423 << true;
        QTest::newRow("101 KB") << 103424 << false;
    }
    void importSizeRule()
    {
        QFETCH(int, size);
        QFETCH(bool, accepted);
        // A JPEG padded after its end: still a picture, of exactly the size wanted.
        QByteArray bytes = encode(sample(64, 48), "JPG", 90);
        // The padding length below is size minus the encoded length, so the small JPEG must be
        // shorter than the size wanted.
        QVERIFY(bytes.size() < size);
        bytes.append(QByteArray(size - bytes.size(), '\0'));
        const QString file = m_env->path(QStringLiteral("photo.jpg"));
        QVERIFY(writeFile(file, bytes));
        SetOpenFileHook([file](const QString &, const QString &filter) {
            // The open filter lets .jpeg files be chosen too.
            return filter.contains(QLatin1String("*.jpeg")) ? file : QString();
        });
        // The expected text is registered before the click that raises the message. An accepted
        // file registers none.
        if (!accepted)
            m_env->msgs().expect(QStringLiteral("文件大小不要超过100K，请编辑后再上传!"));
        TfrmPicture w;
        w.setPicture({});
        w.btnImportClick();
        // Export becomes available only through an accepted import. A refused file leaves the
        // empty 640 x 480 area as it was.
        QCOMPARE(button(w, "btnExport")->isEnabled(), accepted);
        QCOMPARE(w.imageSize(), accepted ? QSize(64, 48) : QSize(640, 480));
        if (accepted) {
            QCOMPARE(button(w, "btnExport")->toolTip(),
                     QStringLiteral("导出选择的") + file + QStringLiteral("文件"));
        } else {
            QCOMPARE(m_env->msgs().messages().size(), 1);
            QCOMPARE(m_env->msgs().messages().first().icon, Msg::Icon::Warning);
        }
    }

    // The choice leaves the window through the global PictureFileName. Export accepts the dialog
    // and keeps the imported path itself, without a copy; closing rejects it and leaves the name
    // empty.
    void importThenExportOrClose()
    {
        const QString file = m_env->path(QStringLiteral("a.jpeg"));
        QVERIFY(writeFile(file, encode(sample(50, 40), "JPG", 80)));
        SetOpenFileHook([file](const QString &, const QString &) { return file; });
        {
            TfrmPicture w;
            w.setPicture({});
            w.btnImportClick();
            w.btnExportClick();
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QCOMPARE(PictureFileName, file);
        }
        {
            // The first block left a path in PictureFileName, so this check really shows that
            // making a window clears it.
            TfrmPicture w;
            QVERIFY(PictureFileName.isEmpty());   // made anew, the name is cleared
            w.setPicture({});
            w.btnImportClick();
            w.btnCloseClick();
            QCOMPARE(w.result(), int(QDialog::Rejected));
            QVERIFY(PictureFileName.isEmpty());
        }
    }

    // The suffix is right but the content is not, so the decision must come from decoding. The
    // earlier 30 x 20 picture stays on show and export stays disabled.
    void undecodableImportChangesNothing()
    {
        const QString file = m_env->path(QStringLiteral("fake.jpg"));
        QVERIFY(writeFile(file, "this is no picture"));
        SetOpenFileHook([file](const QString &, const QString &) { return file; });
        m_env->msgs().expect(QStringLiteral("不是可以显示的图片"));
        const QByteArray original = encode(sample(30, 20), "PNG");
        TfrmPicture w;
        w.setPicture(original);
        w.btnImportClick();
        // An empty pending list means that the message expected above did appear.
        QVERIFY(m_env->msgs().pending().isEmpty());
        QCOMPARE(w.imageSize(), QSize(30, 20));
        QVERIFY(!button(w, "btnExport")->isEnabled());
    }

    // The chosen name has no suffix and the file is looked for at p.bmp, while its content must be
    // the JPEG bytes unchanged. Comparing bytes and not pixels shows that saving does not encode
    // the picture again.
    void saveKeepsTheOwnFormat()
    {
        const QByteArray jpeg = encode(sample(40, 30), "JPG", 75);
        const QString target = m_env->path(QStringLiteral("p"));
        SetOpenFileHook([target](const QString &, const QString &) { return target; });
        TfrmPicture w;
        w.setPicture(jpeg);
        w.btnSaveClick();
        QFile saved(target + QStringLiteral(".bmp"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), jpeg);
    }

    // When start() returns false the window reports it and goes back to its idle state: no export,
    // no running camera, and the camera button still enabled for another try.
    void noCamera()
    {
        SetCameraFactory([] { return std::make_unique<FakeCamera>(FakeCamera::NoDevice, nullptr); });
        m_env->msgs().expect(QStringLiteral("没有发现视频信息!"));
        TfrmPicture w;
        w.setPicture({});
        w.btnCameraClick();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QVERIFY(!button(w, "btnExport")->isEnabled());
        QVERIFY(button(w, "btnCamera")->isEnabled());
        QVERIFY(!w.cameraRunning());
    }

    void cameraExport()
    {
        // Declared before the window so that it outlives it: the camera writes through this
        // address when it is stopped, which can be as late as the window's destruction.
        bool stopped = false;
        SetCameraFactory([&stopped] {
            return std::make_unique<FakeCamera>(FakeCamera::Works, &stopped);
        });
        TfrmPicture w;
        w.setPicture({});
        w.btnCameraClick();
        QVERIFY(w.cameraRunning());
        // While the preview runs the camera button is disabled, so a second start is not offered,
        // and export is enabled although no file was imported.
        QVERIFY(!button(w, "btnCamera")->isEnabled());
        QVERIFY(button(w, "btnExport")->isEnabled());
        w.btnExportClick();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(stopped);
        // Export writes the frame to tmp.bmp and to tmp.jpg and names the JPEG in PictureFileName.
        // Both paths are cleaned before the comparison because they may differ in separators
        // alone.
        const QString bmp = m_env->path(QStringLiteral("tmp.bmp"));
        const QString jpg = m_env->path(QStringLiteral("tmp.jpg"));
        QCOMPARE(QDir::cleanPath(PictureFileName), QDir::cleanPath(jpg));
        QVERIFY(QFileInfo::exists(bmp));
        QImageReader reader(jpg);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.read().size(), QSize(160, 120));
        // Quality 30: smaller than the same frame at 90.
        QVERIFY(QFileInfo(jpg).size() < encode(sample(160, 120), "JPG", 90).size());
    }

    // The window cannot notice the loss while previewing; it learns of it from the null frame at
    // export. It must then report it, write no tmp.jpg, leave the name empty and not accept.
    void cameraFailingAfterStartClaimsNothing()
    {
        SetCameraFactory([] { return std::make_unique<FakeCamera>(FakeCamera::FailsLater, nullptr); });
        TfrmPicture w;
        w.setPicture({});
        w.btnCameraClick();
        QVERIFY(w.cameraRunning());
        // The device went away while previewing: no frame to take.
        m_env->msgs().expect(QStringLiteral("没有发现视频信息!"));
        w.btnExportClick();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QVERIFY(PictureFileName.isEmpty());
        QVERIFY(!QFileInfo::exists(m_env->path(QStringLiteral("tmp.jpg"))));
        QVERIFY(w.result() != int(QDialog::Accepted));
    }

    // The camera itself works here, so the failure comes from the write alone. The dialog must not
    // be accepted with a name for a file that was never made.
    void frameThatCannotBeWritten()
    {
        SetCameraFactory([] { return std::make_unique<FakeCamera>(FakeCamera::Works, nullptr); });
        // A folder in the frame's place: the write fails even for root.
        QVERIFY(QDir(m_env->home()).mkpath(QStringLiteral("tmp.bmp")));
        m_env->msgs().expect(QStringLiteral("tmp.bmp"));
        TfrmPicture w;
        w.setPicture({});
        w.btnCameraClick();
        w.btnExportClick();
        QVERIFY(m_env->msgs().pending().isEmpty());
        QVERIFY(PictureFileName.isEmpty());
        QVERIFY(w.result() != int(QDialog::Accepted));
    }

    // The grid window's picture cell opens the real window; the imported file reaches the
    // record's field and is stored with the record.
    void gridCellStoresTheChosenPicture_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("library") << "sqlite";
        QTest::newRow("server") << "postgres";
    }
    void gridCellStoresTheChosenPicture()
    {
        QFETCH(QString, kind);
        TIQ_OPEN_FRESH(*m_env, kind);
        InstallGridWindow();
        CreateSystemTables();
        const SqlDialect &d = Db::dialect();
        // Column types come from the dialect, so one statement serves both databases. The insert
        // below leaves photo null, and as the only row it lets the final select do without a
        // condition.
        QVERIFY(exec(QStringLiteral("create table photos (id ") + d.identityColumn()
                     + QStringLiteral(", name ") + d.textType(20) + QStringLiteral(", photo ")
                     + d.blobType() + u')'));
        QVERIFY(exec(QStringLiteral("insert into photos (name) values ('张三')")));
        const int appId = UserFixture::addApp(QStringLiteral("照片"), false);
        QVERIFY(appId > 0);
        // No login runs in this test, so the session's globals are set by hand before the table
        // window is opened.
        LoggedIn = true;
        CurUserName = QStringLiteral("admin");
        CurUserLevel = 0;
        CurAppTitle = QStringLiteral("照片");
        CurAppID = QString::number(appId);
        CurAppFirstTable = QStringLiteral("photos");
        CurAppFlag = true;

        const QByteArray jpeg = encode(sample(80, 60), "JPG", 85);
        const QString file = m_env->path(QStringLiteral("face.jpg"));
        QVERIFY(writeFile(file, jpeg));
        SetOpenFileHook([file](const QString &, const QString &) { return file; });

        OpenTableWindow(QStringLiteral("photos"), CurAppTitle, QString());
        // The window is reached through the global frmDBGrid. The cast gives null for an object of
        // another type, and the check stops the test before it is used.
        auto *w = dynamic_cast<TfrmDBGrid *>(frmDBGrid);
        QVERIFY(w);
        if (!GridOpened) {
            w->LoadGridFonts();
            w->BuildGridColumns(w->windowTitle());
        }
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto *grid = w->findChild<DataGrid *>(QStringLiteral("DBGrid1"));
        QVERIFY(grid);
        // The column is found by its field name, not by position. Columns without a field are
        // skipped, and -1 remains when nothing matched.
        int column = -1;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->columnField(c) && grid->columnField(c)->fieldName() == QLatin1String("photo"))
                column = c;
        QVERIFY(column >= 0);

        // The script is registered before the click because the picture window is modal and would
        // otherwise wait for a user. A QVERIFY inside the lambda leaves only the lambda, hence the
        // check of failures() afterwards.
        ModalScript script;
        script.on<TfrmPicture>("import and export", [](TfrmPicture *p) {
            QVERIFY(clickButton(p, QStringLiteral("导入文件")));
            QVERIFY(clickButton(p, QStringLiteral("导出图片")));
        });
        const QModelIndex cell = grid->model()->index(0, column);
        // A cell outside the visible part has a rectangle outside the viewport, and the click
        // would miss it. visualRect() is in viewport coordinates, so the click goes to the
        // viewport and not to the view.
        grid->view()->scrollTo(cell);
        const QRect rect = grid->view()->visualRect(cell);
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_VERIFY(script.finished());
        QVERIFY2(script.failures().isEmpty(), qPrintable(script.failures().join('\n')));
        DataSet *ds = grid->dataSet();
        // The chosen picture sits in the record being edited until post() stores it. The database
        // is read only after that, and the bytes must equal the file's.
        QVERIFY(ds->isEditing());
        ds->post();
        QCOMPARE(TestDb::scalar(QStringLiteral("select photo from photos")).toByteArray(), jpeg);
        w->close();
        delete w;
        // Carries out deletions still waiting in the event queue, so objects released with
        // deleteLater() are gone before cleanup() drops the environment.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A data form's animation plays in its frame; a file that cannot be played keeps the
    // frame with the file's name.
    void animations()
    {
        const QString gif = m_env->path(QStringLiteral("dot.gif"));
        QVERIFY(writeFile(gif, QByteArray::fromBase64(
                                   "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7")));
        // The frame is never shown. PlayAnimationIn() puts a label named AnimationName into it,
        // and a valid movie on that label is the sign that the file can be played.
        QWidget frame;
        frame.resize(60, 40);
        PlayAnimationIn(&frame, gif);
        auto *label = frame.findChild<QLabel *>(QStringLiteral("AnimationName"));
        QVERIFY(label);
        QVERIFY(label->movie());
        QVERIFY(label->movie()->isValid());

        QWidget missing;
        // The call returns false but still adds the label, which shows the bare file name without
        // its folder.
        QVERIFY(!PlayAnimationIn(&missing, m_env->path(QStringLiteral("gone.avi"))));
        label = missing.findChild<QLabel *>(QStringLiteral("AnimationName"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("gone.avi"));
    }

    // Nothing is compared with an earlier image; the test asks only that both pictures can be
    // saved. The factory is set after the first window because only the second one uses a camera.
    void screenshots()
    {
        TfrmPicture w;
        w.setPicture(encode(sample(400, 300), "PNG"));
        w.resize(900, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.ZoomRateChange(QStringLiteral("150"));
        QVERIFY(w.grab().save(screenshotPath(QStringLiteral("picture_zoomed.png"))));
        SetCameraFactory([] { return std::make_unique<FakeCamera>(FakeCamera::Works, nullptr); });
        TfrmPicture c;
        c.setPicture({});
        c.resize(900, 600);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        c.btnCameraClick();
        QVERIFY(c.grab().save(screenshotPath(QStringLiteral("picture_camera.png"))));
    }

private:
    // Made in init() and released in cleanup(), so files written under its path belong to one test
    // run.
    std::unique_ptr<TestEnv> m_env;
};

// Supplies main() with a QApplication, which the widgets need. The moc include below it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
