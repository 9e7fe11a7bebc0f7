// The last script: every part of the page is in place, so start it.
'use strict';

window.SV.boot();
