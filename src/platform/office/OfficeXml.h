#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// One XML part of an Office package (a document, a sheet, styles, relationships) read into a
// DOM to be edited and written back. Namespace prefixes are kept exactly as the producer wrote
// them (Office names undeclared-looking prefixes in mc:Ignorable, which a namespace-aware
// round trip would drop), so elements are found by the prefix of the part's main namespace.
class OfficeXmlPart
{
public:
    // False with *error set when the bytes are not well-formed XML or the root element is not
    // in `mainNamespace`.
    bool parse(const QByteArray &bytes, const QString &mainNamespace, QString *error);
    QByteArray bytes() const;

    QDomDocument &doc() { return m_doc; }
    const QDomDocument &doc() const { return m_doc; }
    QDomElement root() const { return m_doc.documentElement(); }
    // "w:" + local, or local alone where the main namespace is the default one.
    QString tag(const QString &local) const { return m_prefix + local; }
    QDomElement create(const QString &local) { return m_doc.createElement(tag(local)); }
    // The first child element of `parent` with the local name; null when there is none.
    QDomElement child(const QDomElement &parent, const QString &local) const
    {
        return parent.firstChildElement(tag(local));
    }
    // Parses a fragment (one element with its own namespace declarations) and imports it.
    QDomElement fragment(const QByteArray &xml);

private:
    QDomDocument m_doc;
    QString m_prefix;
};

namespace ZipFile {
class Archive;
}

// An Office package for a fill: every entry kept byte for byte unless it is replaced, written
// as a new zip in the original order. Only the parts asked for are unpacked; the others (a
// template may carry thousands) are copied as they are stored.
class OfficePackage
{
public:
    OfficePackage();
    ~OfficePackage();
    OfficePackage(const OfficePackage &) = delete;
    OfficePackage &operator=(const OfficePackage &) = delete;

    // False with *error set when the file is no zip archive.
    bool load(const QString &path, QString *error);
    bool contains(const QString &name) const;
    QByteArray part(const QString &name) const;
    void setPart(const QString &name, const QByteArray &bytes);
    // A relationship from `fromPart` to `target` of `type` (the last segment of the type's
    // address, "image", "settings"); answers its id. Existing ones of that target are reused.
    QString addRelationship(const QString &fromPart, const QString &type, const QString &target);
    // Declares a content type for an extension ("png") or, with a leading '/', a part.
    void addContentType(const QString &extensionOrPart, const QString &contentType);
    // Throws DataSetError naming the file.
    void save(const QString &path) const;

private:
    struct Entry {
        QString name;
        QByteArray bytes;
        qint64 sourceIndex = -1;   // not read yet: the source's entry
    };
    int indexOf(const QString &name) const;
    QList<Entry> m_entries;
    QHash<QString, int> m_index;   // lower-case name -> entry
    std::unique_ptr<ZipFile::Archive> m_source;
};

namespace OfficeXml {

// Text as XML 1.0 can carry it: control characters and non-characters replaced.
QString safeText(const QString &text);

// The part a relationship target names, from the folder of the part that holds the
// relationships ("word/document.xml" + "media/a.png" -> "word/media/a.png").
QString resolveTarget(const QString &fromPart, const QString &target);

// The relationships part of a part ("word/document.xml" -> "word/_rels/document.xml.rels").
QString relsPartOf(const QString &part);

} // namespace OfficeXml
