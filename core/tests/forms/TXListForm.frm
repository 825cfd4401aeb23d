object ListForm: TXListForm
  Caption = 'Lists'
  object Button1: TXWidget
    Caption = 'OK'
    Hint = 'Save'
    Left = 8
    Top = 16
    Tag = 5
  end
  object ListBox1: TXWidget
    Items.Strings = (
      'a'
      'b')
  end
  object Grid1: TXWidget
    Rows = <
      item
        Width = 5
        Title = 'Name'
      end>
  end
end
