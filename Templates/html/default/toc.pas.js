<%
// The table of contents as one JavaScript array, read by js/help.js on every page:
// [caption, address, children]; a topic without a page of its own (an empty chapter is
// still a page) has its URL or ''. Topics hidden in the table of contents are left out.

function Branch(const aParentId: string): string;
var
  Children: TMlrTopicsInfoArray;
  i: Integer;
  address: string;
begin
  Result := '';
  Children := MlrTopicsEx.GetTopicDirectChildrenListGenerated(aParentId, True);
  for i := 0 to High(Children) do
  begin
    if Children[i].Kind = 2 then
      address := MlrTopics.GetTopicUrlLink(Children[i].Id)
    else
      address := MlrTopics.GetTopicPageName(Children[i].Id) + '.html';
    if Result <> '' then
      Result := Result + ',';
    Result := Result + '[''' + JSEncode(HTMLEncode(Children[i].Caption)) + ''',''' + JSEncode(address) + ''',[' + Branch(Children[i].Id) + ']]';
  end;
end;

begin
  MlrGeneratorInfo.CurrentFile := 'toc.js';
  Write('var aToc=[' + Branch(MlrTopics.GetProjectTopic) + '];');
end;
%>