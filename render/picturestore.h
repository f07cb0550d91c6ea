#pragma once
// The named pictures a rendered node refers to with <IMG SRC="name">. The renderer only needs to empty the
// store, ask whether a name is there and add a picture; the main window's display, the web export and the
// tests each keep the pictures their own way.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

struct TPicture {
    QImage Image;   // what the display shows, already scaled to the display's width
    QByteArray Gif; // the original GIF file when the picture is a GIF shown unscaled (it may animate)
};

// Reads a picture file's bytes into Image. The common formats are named from their first bytes, so that Qt does not
// load every image format plug-in to ask each whether it knows the file; anything else is still read by asking
// them. False when the bytes are no picture Qt reads.
bool LoadPictureImage(QImage& Image, const QByteArray& File);

class TPictureStore {
public:
    virtual ~TPictureStore() = default;
    virtual void Clear() = 0;
    virtual bool Contains(const QString& Name) const = 0;
    virtual void Add(const QString& Name, const TPicture& Picture) = 0;
};

// Keeps the pictures in memory, in the order they were added.
class TMemoryPictureStore : public TPictureStore {
public:
    void Clear() override;
    bool Contains(const QString& Name) const override;
    void Add(const QString& Name, const TPicture& Picture) override;

    const TPicture* Find(const QString& Name) const;
    const QStringList& Names() const { return FNames; }
    qsizetype Count() const { return FNames.size(); }

private:
    QHash<QString, TPicture> FPictures;
    QStringList FNames;
};
