/*
 * Declares the concrete syntax highlighter service, which adds just its class name to what it
 * inherits, and its registration.
 */
#pragma once
#include "core/IMlrCliServiceSyntaxHighlighter.h"

namespace mlr::di { class Container; }

class TMlrCliServiceSyntaxHighlighter : public TMlrService, public IMlrCliServiceSyntaxHighlighter {
public:
    QString ClassName() const override { return QStringLiteral("TMlrCliServiceSyntaxHighlighter"); }
};

void RegisterMlrCliServiceSyntaxHighlighter(mlr::di::Container& c);
