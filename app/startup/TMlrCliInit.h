#pragma once
namespace mlr::di { class Container; }

class TMlrCliInit {
public:
    // Makes every registration in the program's fixed order, then builds the container.
    static void BuildDiContainer(mlr::di::Container& container);
    static void BuildDiContainer();
};
