# The headers' comments as Doxygen reads them: a comment on lines of its own documents what
# follows it, one after a member documents that member. Lines are never added or removed.
s|^\([[:space:]]*\)//\([^/]\)|\1///\2|
s|^\([[:space:]]*\)//$|\1///|
s|\([;,]\)\([[:space:]]\{1,\}\)//\([[:space:]]\)|\1\2///<\3|
