/*
 * Reads a whole XML file into memory and turns the flat run of tokens from QXmlStreamReader into a
 * tree of owned elements. A stack of raw pointers holds the path from the root to the element
 * being filled. The first refused token ends the read with null and a reason, and the partial tree
 * is freed on return. Lookups in the finished tree are linear and take the first match.
 */
#include "libs/import/MlrImportXml.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {
constexpr qint64 kMaxXmlBytes = 64 * 1024 * 1024;
constexpr int kMaxDepth = 256;
} // namespace

bool TMlrXmlElement::HasAttribute(const QString& aName) const
{
    for (const auto& a : attributes)
        if (a.first == aName)
            return true;
    return false;
}

// An absent attribute and one with an empty value both give an empty string; HasAttribute tells
// them apart.
QString TMlrXmlElement::Attribute(const QString& aName) const
{
    for (const auto& a : attributes)
        if (a.first == aName)
            return a.second;
    return {};
}

const TMlrXmlElement* TMlrXmlElement::Child(const QString& aName) const
{
    for (const auto& c : children)
        if (c->name == aName)
            return c.get();
    return nullptr;
}

std::unique_ptr<TMlrXmlElement> MlrImportReadXml(const QString& aFileName, bool allowDocumentType, QString& aReason)
{
    // The reasons name the file as the book does, not by the work folder's path.
    const QString name = QFileInfo(aFileName).fileName();
    QFile f(aFileName);
    if (!f.open(QIODevice::ReadOnly)) {
        aReason = QStringLiteral("The file \"%1\" can't be read").arg(name);
        return nullptr;
    }
    // Tested before readAll, so an oversized file is never loaded. A file of exactly 67108864
    // bytes still passes.
    if (f.size() > kMaxXmlBytes) {
        aReason = QStringLiteral("The file \"%1\" is larger than %2 bytes").arg(name).arg(kMaxXmlBytes);
        return nullptr;
    }
    QXmlStreamReader xml(f.readAll());
    xml.setEntityExpansionLimit(64);
    std::unique_ptr<TMlrXmlElement> root;
    // Raw pointers stay valid while children vectors grow, because a growing vector moves the
    // unique_ptrs and not the elements.
    std::vector<TMlrXmlElement*> open;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            if (!allowDocumentType) {
                aReason = QStringLiteral("The file \"%1\" has a document type declaration").arg(name);
                return nullptr;
            }
            if (!xml.entityDeclarations().isEmpty()) {
                aReason = QStringLiteral("The file \"%1\" declares entities").arg(name);
                return nullptr;
            }
            break;
        case QXmlStreamReader::EntityReference:
            aReason = QStringLiteral("The file \"%1\" refers to an unknown entity").arg(name);
            return nullptr;
        case QXmlStreamReader::StartElement: {
            // The root arrives with 0 open elements, so 256 levels are accepted and the 257th is
            // refused.
            if (static_cast<int>(open.size()) >= kMaxDepth) {
                aReason = QStringLiteral("The file \"%1\" nests elements more than %2 deep").arg(name).arg(kMaxDepth);
                return nullptr;
            }
            auto element = std::make_unique<TMlrXmlElement>();
            element->name = xml.name().toString();
            for (const QXmlStreamAttribute& a : xml.attributes())
                element->attributes.emplace_back(a.name().toString(), a.value().toString());
            TMlrXmlElement* raw = element.get();
            if (open.empty())
                root = std::move(element);
            else
                open.back()->children.push_back(std::move(element));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty())
                open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Text joins the innermost open element, and its place among the children is lost:
            // "a", a child holding "x", then "c" gives the parent "ac" and the child "x".
            if (!open.empty())
                open.back()->text += xml.text();
            break;
        default:
            break;
        }
    }
    // Malformed input ends the loop through the default case, perhaps with part of a tree already
    // built, so the error is tested as well as the root.
    if (xml.hasError() || !root) {
        aReason = QStringLiteral("The file \"%1\" is no well-formed XML: %2").arg(name, xml.errorString());
        return nullptr;
    }
    return root;
}
