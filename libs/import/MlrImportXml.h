#pragma once
// The XML documents of an ePub book read into a small element tree with QXmlStreamReader,
// elements and attributes found by their local names. A document type declaration is
// refused unless the caller allows one (the NCX carries one); entity declarations are
// refused always, references expand at most a few levels, and nothing external (a DTD,
// an entity) is ever loaded.
#include <QString>
#include <memory>
#include <vector>

struct TMlrXmlElement {
    QString name; // local name
    std::vector<std::pair<QString, QString>> attributes; // local name, value
    QString text; // the text directly inside, concatenated
    std::vector<std::unique_ptr<TMlrXmlElement>> children;

    bool HasAttribute(const QString& aName) const;
    QString Attribute(const QString& aName) const;
    // The first child element of that local name, null when none.
    const TMlrXmlElement* Child(const QString& aName) const;
};

// The document's root element; null and the reason when the file can't be read or is
// refused.
std::unique_ptr<TMlrXmlElement> MlrImportReadXml(const QString& aFileName, bool allowDocumentType, QString& aReason);
