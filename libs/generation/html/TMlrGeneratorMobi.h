#pragma once
// The "mobi" build: a Kindle book made from the same kind of files as the EPUB book, at the
// top of the output folder, by an outside converter reading the package file "content.opf":
// calibre's ebook-convert (KindleGen has no Linux build). The converter is the setting
// KindleGen, else ebook-convert on PATH.
#include "libs/generation/html/TMlrGeneratorEPub.h"

class TMlrGeneratorMobi : public TMlrGeneratorEPub {
public:
    TMlrGeneratorMobi();

    QString GetHtmlExportPath() const override { return OutputPath(); }
    // The converter leaves an inline SVG's links as written, to pages the book no longer
    // has by those names, and the older MOBI part knows no SVG: the map stays.
    bool ImageMapsAsSvg() const override { return false; }

    // The converter's path; empty when neither the setting nor PATH gives an existing file.
    static QString ConverterPath();
    // What a stored compression level means: 0 none, 1 standard, 2 Huffman. The interface
    // text current when it was chosen is stored, so the English, German and French texts
    // are all recognised; anything else is standard.
    static int CompressionLevel(const QString& aStoredValue);

protected:
    bool PackageFiles() override;
};
