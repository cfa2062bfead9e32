#pragma once

#include "media/MediaModule.h"

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;
class QRect;

// Tests answer the camera through a factory; an empty factory restores the real camera.
using CameraFactory = std::function<std::unique_ptr<CameraCapture>()>;
void SetCameraFactory(CameraFactory factory);
// Null with `error` set to the user's message when the multimedia module is missing.
std::unique_ptr<CameraCapture> MakeCameraCapture(QString *error = nullptr);

// Writes the bitmap file's picture as a JPEG of quality 30, whole or not at all.
bool SaveBitmapAsJpeg(const QString &bitmapFile, const QString &jpegFile);

// The picture of a picture field: zoom, save, replace it by a file or by a camera frame.
// "导出图片" closes it with OK and leaves the chosen file in PictureFileName.
class TfrmPicture : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmPicture(QWidget *parent = nullptr);
    ~TfrmPicture() override;

    // The picture's stored bytes (any format Qt reads; empty for an empty field).
    void setPicture(const QByteArray &bytes);

    void btnCameraClick();    // 开启摄像
    void btnImportClick();    // 导入文件
    void btnExportClick();    // 导出图片
    void btnZoomInClick();    // 放大
    void btnZoomOutClick();   // 缩小
    void ZoomRateChange(const QString &text);   // 缩放比例
    void btnSaveClick();      // 保存
    void btnCloseClick();     // 关闭

    QSize imageSize() const;
    QPoint imagePos() const;
    bool cameraRunning() const { return m_camera != nullptr; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

public:
    void done(int result) override;

private:
    void setImageSize(const QSize &size);
    void centre();
    void stopCamera();
    void showBytes(const QByteArray &bytes);

    QByteArray m_bytes;
    QImage m_picture;
    QString m_importedFile;
    std::unique_ptr<CameraCapture> m_camera;

    QScrollArea *ScrollBox1 = nullptr;
    QWidget *m_canvas = nullptr;
    QLabel *Image1 = nullptr;   // the shown picture
    QLabel *Image2 = nullptr;   // the captured frame, hidden
    QToolButton *btnCamera = nullptr;
    QToolButton *btnImport = nullptr;
    QToolButton *btnExport = nullptr;
    QToolButton *btnZoomIn = nullptr;
    QToolButton *btnZoomOut = nullptr;
    QComboBox *cbZoom = nullptr;
    QToolButton *btnSave = nullptr;
    QToolButton *btnClose = nullptr;
};

// Shows the picture window for the stored bytes; the caption replaces "图片" when there is a
// picture. QDialog::Accepted when the user took "导出图片" (PictureFileName names the file).
int ShowPicture(const QByteArray &picture, const QString &caption);
