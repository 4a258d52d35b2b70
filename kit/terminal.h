// The Linux terminal: presenter and key source over ncursesw.
#pragma once
