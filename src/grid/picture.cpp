/*
 * Shows a picture in a scrolling window with zoom, and lets the user replace it from a file or a
 * camera, or save it. The original bytes are kept beside the decoded image, so saving writes them
 * unchanged. Export leaves a file name in PictureFileName and accepts the dialog; the tip of
 * btnExport decides whether that is the imported file or a camera frame. Every size change ends in
 * centre(), which keeps canvas, picture and preview aligned. Whoever starts, replaces or leaves
 * the camera goes through stopCamera.
 */
#include "grid/picture.h"

#include "core/Globals.h"
#include "grid/FileChoice.h"
#include "platform/settings/AppPaths.h"
#include "platform/settings/SafeFile.h"
#include "platform/ui/Msg.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The area shown when there is no picture, and also the size of the camera preview.
const QSize EmptyArea(640, 480);
// More than a tip: btnExportClick compares the button's tip with this text to see whether the
// camera is the source. Setting another tip on that button changes what export does.
const QString CameraHint = QStringLiteral("导出视频图片");

// A static inside the function is built at first use, so setting a factory doesn't depend on the
// order in which other static objects start.
CameraFactory &cameraFactory()
{
    static CameraFactory factory;
    return factory;
}

QToolButton *toolButton(QToolBar *bar, const QString &name, const QString &text)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(b);
    return b;
}

// An empty array stands for failure, and the callers test for it. A quality of -1 leaves the
// choice to Qt's default for the format.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        return {};
    return bytes;
}

} // namespace

// Passing an empty factory brings back the media module path in MakeCameraCapture.
void SetCameraFactory(CameraFactory factory) { cameraFactory() = std::move(factory); }

// A factory that has been set takes precedence, and then error is not touched. Otherwise the media
// module supplies the camera, and a module that can't be loaded gives null.
std::unique_ptr<CameraCapture> MakeCameraCapture(QString *error)
{
    if (cameraFactory())
        return cameraFactory()();
    Media::Module *media = LoadMediaModule(QStringLiteral("摄像"), error);
    return media ? media->createCamera() : nullptr;
}

bool SaveBitmapAsJpeg(const QString &bitmapFile, const QString &jpegFile)
{
    QImage image;
    if (!image.load(bitmapFile))
        return false;
    // 30 on Qt's scale of 0 to 100 gives a small file at the cost of detail.
    const QByteArray jpeg = encoded(image, "JPG", 30);
    return !jpeg.isEmpty() && WriteFileAtomically(jpegFile, jpeg);
}

TfrmPicture::TfrmPicture(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPicture"));
    setWindowTitle(QStringLiteral("图片"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    PictureFileName.clear();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    layout->addWidget(bar);
    btnCamera = toolButton(bar, QStringLiteral("btnCamera"), QStringLiteral("开启摄像"));
    btnImport = toolButton(bar, QStringLiteral("btnImport"), QStringLiteral("导入文件"));
    btnExport = toolButton(bar, QStringLiteral("btnExport"), QStringLiteral("导出图片"));
    // Nothing can be exported until a file has been imported or the camera runs.
    btnExport->setEnabled(false);
    btnExport->setToolTip(CameraHint);
    btnZoomIn = toolButton(bar, QStringLiteral("btnZoomIn"), QStringLiteral("放大"));
    btnZoomOut = toolButton(bar, QStringLiteral("btnZoomOut"), QStringLiteral("缩小"));
    bar->addWidget(new QLabel(QStringLiteral(" 缩放比例 "), bar));
    cbZoom = new QComboBox(bar);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    cbZoom->setToolTip(QStringLiteral("缩放比例"));
    cbZoom->setEditable(true);
    cbZoom->addItems({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"),
                      QStringLiteral("25"), QStringLiteral("30"), QStringLiteral("40"),
                      QStringLiteral("50"), QStringLiteral("60"), QStringLiteral("75"),
                      QStringLiteral("80"), QStringLiteral("90"), QStringLiteral("100"),
                      QStringLiteral("125"), QStringLiteral("150"), QStringLiteral("200"),
                      QStringLiteral("300"), QStringLiteral("400")});
    cbZoom->setCurrentText(QStringLiteral("100"));
    bar->addWidget(cbZoom);
    btnSave = toolButton(bar, QStringLiteral("btnSave"), QStringLiteral("保存"));
    btnClose = toolButton(bar, QStringLiteral("btnClose"), QStringLiteral("关闭"));

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // The scroll area must not resize the canvas itself, as centre() works out its size.
    ScrollBox1->setWidgetResizable(false);
    m_canvas = new QWidget;
    m_canvas->setObjectName(QStringLiteral("PictureCanvas"));
    Image1 = new QLabel(m_canvas);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);   // the picture stretches to the image's size
    Image2 = new QLabel(m_canvas);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setScaledContents(true);
    Image2->hide();
    ScrollBox1->setWidget(m_canvas);
    layout->addWidget(ScrollBox1, 1);

    connect(btnCamera, &QToolButton::clicked, this, &TfrmPicture::btnCameraClick);
    connect(btnImport, &QToolButton::clicked, this, &TfrmPicture::btnImportClick);
    connect(btnExport, &QToolButton::clicked, this, &TfrmPicture::btnExportClick);
    connect(btnZoomIn, &QToolButton::clicked, this, &TfrmPicture::btnZoomInClick);
    connect(btnZoomOut, &QToolButton::clicked, this, &TfrmPicture::btnZoomOutClick);
    // Sent only for the user's own choice, so setting the text from code does not zoom.
    connect(cbZoom, &QComboBox::textActivated, this, &TfrmPicture::ZoomRateChange);
    connect(btnSave, &QToolButton::clicked, this, &TfrmPicture::btnSaveClick);
    connect(btnClose, &QToolButton::clicked, this, &TfrmPicture::btnCloseClick);

    resize(800, 600);
    setImageSize(EmptyArea);
}

TfrmPicture::~TfrmPicture() { stopCamera(); }

// Keeps the bytes even when they can't be decoded; the window then shows an empty area of the
// default size. The final show() is needed because btnCameraClick hides Image1.
void TfrmPicture::showBytes(const QByteArray &bytes)
{
    m_bytes = bytes;
    m_picture = QImage();
    if (!bytes.isEmpty())
        m_picture.loadFromData(bytes);
    if (m_picture.isNull()) {
        Image1->clear();
        setImageSize(EmptyArea);
    } else {
        Image1->setPixmap(QPixmap::fromImage(m_picture));
        setImageSize(m_picture.size());
    }
    Image1->show();
}

void TfrmPicture::setPicture(const QByteArray &bytes) { showBytes(bytes); }

QSize TfrmPicture::imageSize() const { return Image1->size(); }
QPoint TfrmPicture::imagePos() const { return Image1->pos(); }

void TfrmPicture::setImageSize(const QSize &size)
{
    // Never smaller than 1 × 1: zooming out from 8 × 8 would otherwise ask for -2 × -2.
    Image1->resize(size.expandedTo(QSize(1, 1)));
    centre();
}

// The canvas is at least as large as the viewport, so a small picture can sit in the middle and a
// large one scrolls. In a viewport 800 wide, a picture of 640 starts at x = 80 and one of 1000 at
// x = 0.
void TfrmPicture::centre()
{
    const QSize area = ScrollBox1->viewport()->size();
    const QSize image = Image1->size();
    m_canvas->resize(image.expandedTo(area));
    const QPoint at(qMax(0, (area.width() - image.width()) / 2),
                    qMax(0, (area.height() - image.height()) / 2));
    Image1->move(at);
    // Image2 always covers the same place as Image1.
    Image2->setGeometry(Image1->geometry());
}

void TfrmPicture::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (Image1->width() < 20)
        Image1->resize(EmptyArea);
    // The viewport may get its real size only when the window is shown, so the position is worked
    // out again here.
    centre();
}

void TfrmPicture::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    centre();
}

// A fixed step in pixels, not a percentage: 640 × 480 becomes 650 × 490.
void TfrmPicture::btnZoomInClick() { setImageSize(Image1->size() + QSize(10, 10)); }

void TfrmPicture::btnZoomOutClick() { setImageSize(Image1->size() - QSize(10, 10)); }

void TfrmPicture::ZoomRateChange(const QString &text)
{
    bool ok = false;
    const int percent = text.trimmed().toInt(&ok);
    ScrollBox1->verticalScrollBar()->setValue(0);
    ScrollBox1->horizontalScrollBar()->setValue(0);
    if (!ok || percent <= 0)
        return;
    // The percentage refers to the picture's own size, not the size shown, so choosing 50 twice
    // still gives half. A picture of 800 × 600 at 75 is shown as 600 × 450. Without a picture the
    // current area is the base.
    const QSize own = m_picture.isNull() ? Image1->size() : m_picture.size();
    setImageSize(QSize(percent * own.width() / 100, percent * own.height() / 100));
}

void TfrmPicture::btnImportClick()
{
    const QString file = ChooseOpenFile(
        this, QString(),
        QStringLiteral("All Picture Files|*.bmp;*.jpg;*.jpge;*.jpeg"));
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    // Counted in whole units of 1024 bytes, rounded down: 103423 bytes count as 100 and pass,
    // 103424 count as 101 and are refused.
    if (info.size() / 1024 > 100) {
        Msg::warning(QStringLiteral("文件大小不要超过100K，请编辑后再上传!"));
        return;
    }
    QFile in(file);
    QByteArray bytes;
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    QImage probe;
    // The file is decoded before anything changes, so a bad one leaves the current picture and a
    // running preview alone. A file that can't be opened gives no bytes and ends in the same
    // message.
    if (bytes.isEmpty() || !probe.loadFromData(bytes)) {
        Msg::error(QStringLiteral("文件") + QDir::toNativeSeparators(file)
                   + QStringLiteral("不是可以显示的图片！"));
        return;
    }
    // The imported picture takes the place of a running preview.
    stopCamera();
    // The button was disabled while the preview ran, and the preview has just been stopped.
    btnCamera->setEnabled(true);
    showBytes(bytes);
    m_importedFile = file;
    Image1->setToolTip(file);
    btnExport->setEnabled(true);
    // Any tip other than CameraHint makes btnExportClick hand back the imported file.
    btnExport->setToolTip(QStringLiteral("导出选择的") + file + QStringLiteral("文件"));
}

// Prepares the default area, hides the picture and starts the preview in its place on the canvas.
// The geometry has to be settled by centre() first, because start() receives it.
void TfrmPicture::btnCameraClick()
{
    Image1->resize(EmptyArea);
    centre();
    Image1->hide();
    Image2->setGeometry(Image1->geometry());
    btnExport->setToolTip(CameraHint);
    // An earlier capture is ended before a new one is made, so the dialog holds one at a time.
    stopCamera();
    QString missing;
    m_camera = MakeCameraCapture(&missing);
    if (!m_camera || !m_camera->start(m_canvas, Image1->geometry())) {
        m_camera.reset();
        // Text in missing explains why the media module gave no camera; without it the general
        // message is shown.
        if (!missing.isEmpty())
            Msg::error(missing);
        else
            Msg::info(QStringLiteral("没有发现视频信息!"));
        btnExport->setEnabled(false);
        return;
    }
    btnCamera->setEnabled(false);
    btnExport->setEnabled(true);
}

// Ends the dialog with a file name: the imported file as it is, or the current camera frame
// written first as a bitmap and then as a JPEG. PictureFileName is set only just before accept(),
// so a failed export leaves it unchanged and the window open.
void TfrmPicture::btnExportClick()
{
    if (btnExport->toolTip() != CameraHint) {
        PictureFileName = m_importedFile;
        accept();
        return;
    }
    // No camera gives a null image, which takes the same way out as a camera without a frame.
    const QImage frame = m_camera ? m_camera->currentFrame() : QImage();
    if (frame.isNull()) {
        Msg::info(QStringLiteral("没有发现视频信息!"));
        return;
    }
    // The names are fixed, so each capture overwrites the one before.
    const QString bitmap = AppPaths::path(QStringLiteral("tmp.bmp"));
    const QString jpeg = AppPaths::path(QStringLiteral("tmp.jpg"));
    const QByteArray bmpBytes = encoded(frame, "BMP");
    if (bmpBytes.isEmpty() || !WriteFileAtomically(bitmap, bmpBytes)) {
        Msg::error(QStringLiteral("无法写入文件") + QDir::toNativeSeparators(bitmap));
        return;
    }
    if (!SaveBitmapAsJpeg(bitmap, jpeg)) {
        QFile::remove(bitmap);
        Msg::error(QStringLiteral("无法写入文件") + QDir::toNativeSeparators(jpeg));
        return;
    }
    Image2->setPixmap(QPixmap::fromImage(frame));
    PictureFileName = jpeg;
    accept();
}

void TfrmPicture::btnSaveClick()
{
    if (m_bytes.isEmpty())
        return;
    QString file = ChooseSaveFile(
        this, QString(),
        QStringLiteral("All|*.jpg;*.jpeg;*.bmp|JPEG Image File|*.jpg|JPEG Image File|*.jpeg"
                       "|Bitmaps|*.bmp"),
        QStringLiteral("bmp"));
    if (file.isEmpty())
        return;
    // A name typed without a suffix gets this one.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".bmp");
    // The picture keeps its own format, whatever the name says.
    if (!WriteFileAtomically(file, m_bytes))
        Msg::error(QStringLiteral("无法写入文件") + QDir::toNativeSeparators(file));
}

void TfrmPicture::btnCloseClick() { reject(); }

// Does nothing without a camera, so it can be called repeatedly, as done() and then the destructor
// do.
void TfrmPicture::stopCamera()
{
    if (m_camera) {
        m_camera->stop();
        m_camera.reset();
    }
}

// accept(), reject() and closing the window all end here, so the camera is off before the dialog
// returns.
void TfrmPicture::done(int result)
{
    stopCamera();
    QDialog::done(result);
}

int ShowPicture(const QByteArray &picture, const QString &caption)
{
    TfrmPicture w;
    w.setPicture(picture);
    // The caption replaces the default title only when the bytes really decode to a picture.
    QImage probe;
    if (!picture.isEmpty() && probe.loadFromData(picture) && probe.height() > 0
        && !caption.isEmpty())
        w.setWindowTitle(caption);
    w.setWindowState(w.windowState() | Qt::WindowMaximized);
    return w.exec();
}
