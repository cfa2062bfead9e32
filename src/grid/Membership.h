#pragma once

class DataSet;

// "转正" of the applicants' register, the same in the grid window and the data form: after a
// Yes, the current person's "状态" becomes "正式" and the record is posted through the window's
// usual checks. False on No or when the post was refused; the data set's errors propagate.
bool ConfirmMembership(DataSet &dataSet);
