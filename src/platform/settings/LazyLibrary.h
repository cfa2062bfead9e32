#pragma once

#include <QLibrary>
#include <QString>

// A C library of the system loaded the first time one of its functions is needed, as libcurl
// is (platform/net): the office formats, ODBC and the bar codes are used by few starts, and
// loading them (with the libraries they bring) and binding their symbols cost every start.
// A unit lists the functions it calls and calls them through the table:
//
//     #define ZIP_FUNCTIONS(F) F(zip_open) F(zip_close)
//     TIQ_LAZY_LIBRARY(ZipLib, "zip", "4", ZIP_FUNCTIONS)
//     ... const ZipLib &z = ZipLib::get(); if (!z.ok()) <tell z.error()>; z.zip_open(...)
//
// The members keep the functions' names and types, taken from the library's own header.
class LazyLibrary
{
public:
    bool ok() const { return m_ok; }
    // Why the library cannot be used, for the user: names the file and `feature`.
    QString error(const QString &feature) const
    {
        return QStringLiteral("本机缺少程序库 lib%1.so.%2 或它不能载入，%3不能使用。\n%4")
            .arg(QLatin1String(m_name), QLatin1String(m_version), feature, m_reason);
    }

protected:
    // The file lib<name>.so.<version>, as the dynamic loader finds it.
    LazyLibrary(const char *name, const char *version)
        : m_name(name), m_version(version)
        , m_library(QLatin1String(name), QLatin1String(version))
    {
        m_ok = m_library.load();
        if (!m_ok)
            m_reason = m_library.errorString();
    }
    template <typename Function>
    void bind(Function *&f, const char *symbol)
    {
        f = m_ok ? reinterpret_cast<Function *>(m_library.resolve(symbol)) : nullptr;
        if (m_ok && !f) {
            m_ok = false;
            m_reason = QStringLiteral("缺少函数 ") + QLatin1String(symbol);
        }
    }

private:
    const char *m_name;
    const char *m_version;
    QLibrary m_library;
    bool m_ok = false;
    QString m_reason;
};

#define TIQ_LAZY_MEMBER(f) decltype(&::f) f = nullptr;
#define TIQ_LAZY_BIND(f) bind(f, #f);
#define TIQ_LAZY_LIBRARY(Type, name, version, FUNCTIONS)                                      \
    namespace {                                                                               \
    struct Type : LazyLibrary                                                                 \
    {                                                                                         \
        FUNCTIONS(TIQ_LAZY_MEMBER)                                                            \
        static const Type &get()                                                              \
        {                                                                                     \
            static const Type lib;                                                            \
            return lib;                                                                       \
        }                                                                                     \
                                                                                              \
    private:                                                                                  \
        Type() : LazyLibrary(name, version) { FUNCTIONS(TIQ_LAZY_BIND) }                      \
    };                                                                                        \
    }
